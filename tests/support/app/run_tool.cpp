/*
 * Runs one external program to its end and collects its exit code and both output streams in a
 * ToolRun. The shorter overload goes through the longer one with an empty ToolPlace. Failures are
 * returned, not thrown: exit_code stays -1 and err holds the reason.
 */
#include "tests/support/app/run_tool.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace pivotta::testing {

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, double seconds) {
  return run_tool(program, args, seconds, ToolPlace{});
}

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, double seconds,
                 const ToolPlace& place) {
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  QProcess process;
  if (!place.workdir.empty()) process.setWorkingDirectory(QString::fromStdString(place.workdir.string()));
  if (!place.unset.empty() || !place.set.empty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removals come first, so a name in both lists ends up set.
    for (const std::string& name : place.unset) env.remove(QString::fromStdString(name));
    for (const auto& [name, value] : place.set) env.insert(QString::fromStdString(name), QString::fromStdString(value));
    process.setProcessEnvironment(env);
  }
  process.start(QString::fromStdString(program), list);
  ToolRun run;
  const int ms = static_cast<int>(seconds * 1000.0);
  if (!process.waitForStarted(ms)) {
    run.err = process.errorString().toStdString();
    return run;
  }
  // Ends the tool's standard input, so a tool that reads it sees end of file rather than waiting
  // until the time limit.
  process.closeWriteChannel();
  if (!process.waitForFinished(ms)) {
    process.kill();
    process.waitForFinished(5000);
    run.err = "timed out";
    return run;
  }
  run.out = process.readAllStandardOutput().toStdString();
  run.err = process.readAllStandardError().toStdString();
  // A crashed tool also gives -1, since exitCode() means nothing then.
  run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return run;
}

}  // namespace pivotta::testing
