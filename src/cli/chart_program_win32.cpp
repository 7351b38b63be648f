#include "cli/chart_program.h"

// Windows: the chart program is morvanetools-plot.exe beside bmsctl.exe (a
// portable folder) or in the install's private folder, started with
// CreateProcessW and its arguments quoted the way Windows programs split
// their command line.
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "core/files/native_path.h"
#include "core/files/this_program.h"

namespace mt::cli {

namespace fs = std::filesystem;

ChartProgramTexts ChartProgramMessages() {
  return {"cli.plot.no_chart_program_exe", "cli.plot.program_failed_exe"};
}

std::optional<std::string> FindChartProgram() {
  const fs::path self = ThisProgramPath();
  if (self.empty()) return std::nullopt;
  const fs::path folder = self.parent_path();
  const fs::path name = NativePath(std::string(MT_CHART_PROGRAM) + ".exe");
  const fs::path installed = NativePath(std::string(MT_BIN_TO_CHART_PROGRAM) + ".exe");
  for (const fs::path& candidate : {folder / name, (folder / installed).lexically_normal()}) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return Utf8Path(candidate);
  }
  return std::nullopt;
}

ProgramEnd RunProgram(const std::string& path, const std::vector<std::string>& args, const CancelToken* cancel) {
  ProgramEnd end;
  const std::wstring program = NativePath(path).wstring();
  std::wstring commandLine = QuotedArgument(program);
  for (const std::string& arg : args) commandLine += L" " + QuotedArgument(WideFromUtf8(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
    return end;
  ::CloseHandle(process.hThread);
  end.started = true;
  bool stopAsked = false;
  while (::WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
    // Ctrl+C reached bmsctl and maybe not the program: it is ended.
    if (!stopAsked && IsCancelled(cancel)) {
      ::TerminateProcess(process.hProcess, 1);
      stopAsked = true;
    }
  }
  DWORD code = 0;
  if (::GetExitCodeProcess(process.hProcess, &code)) {
    end.exited = true;
    end.exitCode = static_cast<int>(code);
  }
  ::CloseHandle(process.hProcess);
  return end;
}

}  // namespace mt::cli
