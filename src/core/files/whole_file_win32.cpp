#include "core/files/whole_file.h"

// Windows: the bytes go to a part file beside the target (CREATE_NEW, so a
// stale one of another writer is never taken over), reach the disk
// (FlushFileBuffers), and only then take the final name in one step
// (MoveFileExW replacing the old file, written through).
#include <windows.h>

#include "core/files/native_path.h"

namespace mt {
namespace {

// Closes the handle and removes the part file unless it was renamed.
class PartFile {
 public:
  explicit PartFile(std::wstring path) : path_(std::move(path)) {}
  ~PartFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    if (created_ && !renamed_) ::DeleteFileW(path_.c_str());
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  bool Create() {
    handle_ = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    created_ = handle_ != INVALID_HANDLE_VALUE;
    return created_;
  }
  bool Write(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
      DWORD wrote = 0;
      if (!::WriteFile(handle_, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) return false;
      done += wrote;
    }
    return true;
  }
  bool FlushAndClose() {
    const bool flushed = ::FlushFileBuffers(handle_) != 0;
    const bool closed = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return flushed && closed;
  }
  bool RenameTo(const std::wstring& target) {
    renamed_ = ::MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    return renamed_;
  }

 private:
  std::wstring path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool created_ = false;
  bool renamed_ = false;
};

}  // namespace

WholeFileResult WriteWholeFile(const std::string& path, std::string_view bytes) {
  const std::wstring target = NativePath(path).wstring();
  const size_t slash = target.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
  PartFile part(folder + L"." + name + L".part-" + std::to_wstring(::GetCurrentProcessId()));
  if (!part.Create()) return WholeFileResult::kCannotCreate;
  // A folder under the name is not replaced (MoveFileExW refuses it).
  if (!part.Write(bytes) || !part.FlushAndClose() || !part.RenameTo(target)) return WholeFileResult::kWriteFailed;
  return WholeFileResult::kWritten;
}

}  // namespace mt
