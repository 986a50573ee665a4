// Helpers over the FileSystem interface, the same on every platform.
#include "platform/file_system.h"

namespace torvane {

std::optional<std::string> ReadWholeFile(FileSystem& fs, std::string_view path) {
  auto file = fs.Open(path, FileAccess::kRead, FileSharing::kShareAll, FileCreation::kOpenExisting);
  if (!file) return std::nullopt;
  std::string data;
  char chunk[16384];
  while (true) {
    const size_t n = file->Read(chunk, sizeof chunk);
    if (n == 0) break;
    data.append(chunk, n);
  }
  return data;
}

bool WriteNewFile(FileSystem& fs, std::string_view path, std::string_view bytes) {
  std::unique_ptr<File> file =
      fs.Open(path, FileAccess::kWrite, FileSharing::kShareAll, FileCreation::kCreateNew);
  if (file == nullptr) return false;
  bool ok = file->Write(bytes);
  ok = file->Close() && ok;
  if (!ok) (void)fs.RemoveFile(path);
  return ok;
}

}  // namespace torvane
