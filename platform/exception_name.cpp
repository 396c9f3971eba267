/*
 * Rethrows the held exception to read its type, then makes the type's name readable: by demangling
 * it with GCC or Clang, by cutting a leading keyword with MSVC.
 */
#include "platform/exception_name.h"

#include <cstdlib>
#include <memory>
#include <typeinfo>

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#endif

namespace platform {

namespace {

#if defined(__GNUC__) || defined(__clang__)
std::string readable(const char* mangled) {
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, hence std::free; if it fails, the mangled name is
  // returned.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}
#endif

}  // namespace

std::string exception_class_name(const std::exception_ptr& error) {
  if (!error) return "none";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
#if defined(__GNUC__) || defined(__clang__)
    // Through the reference, typeid gives the thrown class, not std::exception.
    return readable(typeid(e).name());
#else
    // MSVC's names read "class pivotta::Abort".
    std::string name = typeid(e).name();
    for (const char* prefix : {"class ", "struct "}) {
      const std::string p(prefix);
      if (name.rfind(p, 0) == 0) name.erase(0, p.size());
    }
    return name;
#endif
  } catch (...) {
#if defined(__GNUC__) || defined(__clang__)
    // Reaches types outside std::exception: `throw 42` gives "int".
    if (const std::type_info* type = abi::__cxa_current_exception_type()) return readable(type->name());
#endif
    return "unknown";
  }
}

}  // namespace platform
