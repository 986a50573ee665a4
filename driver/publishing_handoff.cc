// The publishing hand-off: the switch in "Ftp.ini", the archiver's presence,
// and the two profiles that tell the archiver what to pack and chain to and
// the uploader where and how to send the archive.
#include "driver/publishing_handoff.h"

#include <string_view>

#include "driver/file_helpers.h"
#include "session/profile_file.h"

#include "base/text_lines.h"

namespace torvane {
namespace {

// These names are joined to the root or temporary directory by plain concatenation, so both
// directories are expected to end in their separator.
constexpr char kPublishingProfile[] = "Ftp.ini";
constexpr char kPublishingSection[] = "Publicar";
constexpr char kArchiverProgram[] = "KAVTAR";
constexpr char kArchiverProfile[] = "KAVTAR.INI";
constexpr char kUploaderProfile[] = "KAVHTTP.INI";

}  // namespace

std::string PublishingHost(FileSystem& fs, const std::string& root_directory) {
  const std::string value =
      ReadProfileValue(fs, root_directory + kPublishingProfile, kPublishingSection, "Servidor");
  // The trimmed view points into `value`, so `value` is kept as a named string until the host is
  // copied out on return.
  const std::string_view host = TrimBlanks(value);
  return host.empty() ? std::string(kDefaultPublishingHost) : std::string(host);
}

PublishingTarget UploadTarget(FileSystem& fs, const std::string& root_directory) {
  const std::string profile = root_directory + kPublishingProfile;
  const std::string port = ReadProfileValue(fs, profile, kPublishingSection, "Port");
  const std::string page = ReadProfileValue(fs, profile, kPublishingSection, "Pagina");
  // Both views point into the strings read above; each is copied into the result before those
  // strings go out of scope.
  const std::string_view trimmed_port = TrimBlanks(port);
  const std::string_view trimmed_page = TrimBlanks(page);
  // For example, a Port of "  8080 " gives "8080", and a Port of only blanks gives
  // kDefaultPublishingPort.
  return {trimmed_port.empty() ? std::string(kDefaultPublishingPort) : std::string(trimmed_port),
          trimmed_page.empty() ? std::string(kDefaultPublishingPage) : std::string(trimmed_page)};
}

HandOff PublishingHandOff(FileSystem& fs, Clock& clock, RandomGenerator& random,
                          const std::string& root_directory, const std::string& temp_directory,
                          const FirmIdentity& firm) {
  // The result starts on the chain's next step with no incomplete profiles, so each early return
  // below hands on TORVANE2 and reports nothing.
  HandOff hand_off{std::string(kNextStepProgramName), {}};
  // The comparison is exact and untrimmed: "n" or " N" leave publishing wanted.
  const bool publishing_wanted = ReadProfileValue(fs, root_directory + kPublishingProfile,
                                                  kPublishingSection, "Rebuts") != "N";
  if (!publishing_wanted || !FileExists(fs, root_directory + "KAVTAR.EXE")) return hand_off;

  // The folder is made first because the free archive name is looked for inside it.
  MakeFolderPath(fs, root_directory + "CSB");
  const std::string archive_name =
      UniqueFileName(fs, clock, random, root_directory + "CSB\\", "", "TAR");
  // This return comes before the old profiles are deleted, so whatever KAVTAR.INI and KAVHTTP.INI
  // the temporary directory already holds stays as it was.
  if (archive_name.empty()) return hand_off;

  const std::string archiver_profile = temp_directory + kArchiverProfile;
  const std::string uploader_profile = temp_directory + kUploaderProfile;
  // Both profiles are deleted first so that each holds only the keys written below and none from
  // an earlier run.
  DeleteFileOrFolder(fs, archiver_profile);
  DeleteFileOrFolder(fs, uploader_profile);

  // Writing goes on after a failure. Each profile's writes are consecutive, so checking back()
  // records a profile once: two failures in KAVTAR.INI and one in KAVHTTP.INI give two entries.
  auto write = [&](const std::string& profile, std::string_view section, std::string_view key,
                   std::string_view value) {
    if (WriteProfileValue(fs, clock, random, profile, section, key, value)) return;
    std::vector<std::string>& incomplete = hand_off.incomplete_profiles;
    if (incomplete.empty() || incomplete.back() != profile) incomplete.push_back(profile);
  };
  write(archiver_profile, "Tar", "Archive", archive_name);
  write(archiver_profile, "Tar", "FileList", temp_directory + std::string(kFileListName));
  write(archiver_profile, "Tar", "Chain", root_directory + std::string(kNextStepProgramName));
  write(archiver_profile, "Tar", "Send", "HTTP");

  const PublishingTarget target = UploadTarget(fs, root_directory);
  write(uploader_profile, "URL", "Site", PublishingHost(fs, root_directory));
  write(uploader_profile, "URL", "Port", target.port);
  write(uploader_profile, "URL", "Page", target.page);
  write(uploader_profile, "URL", "Method", "POST");
  write(uploader_profile, "URL", "Show", "1");
  // Only trailing blanks are removed from the firm's Field(7); leading blanks are kept.
  write(uploader_profile, "Vars", "1", "NIF=" + std::string(TrimTrailingBlanks(firm.Field(7))));
  // This is the same archive name given to the archiver, so the uploader sends the file the
  // archiver packs.
  write(uploader_profile, "Files", "1", archive_name);
  // Any failure withdraws both profiles, including one that was written completely; next_program
  // is still TORVANE2, and the list goes back so the caller can report each profile.
  if (!hand_off.incomplete_profiles.empty()) {
    WithdrawHandOff(fs, temp_directory);
    return hand_off;
  }
  hand_off.next_program = kArchiverProgram;
  return hand_off;
}

// Profiles are deleted by name, whatever they hold. RunBatch also calls this after a hand-off when
// the report turns out cut.
void WithdrawHandOff(FileSystem& fs, const std::string& temp_directory) {
  DeleteFileOrFolder(fs, temp_directory + kArchiverProfile);
  DeleteFileOrFolder(fs, temp_directory + kUploaderProfile);
}

}  // namespace torvane
