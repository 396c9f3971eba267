// TraceFolder: where the gear asks for the folder the links write their move
// and tuning traces to. The TURNTABLE tab answers with its output folder field;
// the gear falls back to the "out_folder" setting when the field is blank or
// nobody answers.
//
// GUI thread only. No time is read here.
#pragma once

#include <string>

namespace pivotta {

class TraceFolder {
 public:
  virtual ~TraceFolder() = default;
  // The output folder field's text, trimmed; empty when it names none.
  virtual std::string out_folder() const = 0;
};

}  // namespace pivotta
