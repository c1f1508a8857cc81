#include "patcher/app/DryRun.h"

#include "common/FolderMirror.h"
#include "common/HostPath.h"
#include "common/ScratchFolder.h"
#include "patcher/engine/InstallJournal.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrun {

namespace {

namespace fs = std::filesystem;

// A log view that writes the mirror folders' paths of a line as the real folders' paths.
class TRealPathLog : public TLogView {
public:
  TRealPathLog(TLogView& shown, const common::FolderMirror& mirror) : shown_(shown), mirror_(mirror) {}
  void Clear() override { shown_.Clear(); }
  void AppendLine(const TLogLine& line) override {
    TLogLine real = line;
    real.Message = mirror_.RealText(line.Message);
    shown_.AppendLine(real);
  }
  void ProcessEvents() override { shown_.ProcessEvents(); }

private:
  TLogView& shown_;
  const common::FolderMirror& mirror_;
};

// The front end as a run inside the mirror sees it: a dialog's answer becomes its place in the
// mirror, and every text shown names the real folders.
class TMirroredUi : public TStartActionUi {
public:
  TMirroredUi(TStartActionUi& shown, common::FolderMirror& mirror)
      : shown_(shown),
        mirror_(mirror),
        richLog_(shown.RichLogView(), mirror),
        plainLog_(shown.PlainLogView(), mirror) {}

  void ShowWarningBox(const std::string& text) override { shown_.ShowWarningBox(mirror_.RealText(text)); }
  void ShowInfoBox(const std::string& text) override { shown_.ShowInfoBox(mirror_.RealText(text)); }
  bool AskYesNo(const std::string& question) override { return shown_.AskYesNo(question); }
  // The front end's own answers (a command line's --reinstall) hold for the dry run as for the run.
  bool AskReinstall(const std::string& question) override { return shown_.AskReinstall(question); }
  bool AskRecoverInterruptedRun(const std::string& question) override {
    return shown_.AskRecoverInterruptedRun(question);
  }

  std::optional<std::string> ExecuteOpenFile(const TOpenFileRequest& request) override {
    const std::optional<std::string> chosen = shown_.ExecuteOpenFile(request);
    if (!chosen) return std::nullopt;
    const fs::path file = common::AbsolutePath(*chosen);
    return (mirror_.MirrorOf(file.parent_path()) / file.filename()).string();
  }

  std::string BrowseForFolder(const TFolderRequest& request) override {
    const std::string folder = shown_.BrowseForFolder(request);
    return folder.empty() ? folder : mirror_.MirrorOf(folder).string();
  }

  TLogView& RichLogView() override { return richLog_; }
  TLogView& PlainLogView() override { return plainLog_; }
  void RunStarting(bool showPlainLog) override { shown_.RunStarting(showPlainLog); }
  void StartActionEnded() override { shown_.StartActionEnded(); }

private:
  TStartActionUi& shown_;
  common::FolderMirror& mirror_;
  TRealPathLog richLog_;
  TRealPathLog plainLog_;
};

// What the run changed in the mirrors of the folders the dialogs answered with.
TChangeSummary MirroredChanges(const common::FolderMirror& mirror, const fs::path& dataFolder) {
  TChangeSummary summary;
  const std::vector<fs::path> broughtOver = mirror.BroughtOver();
  for (const common::FolderMirror::TMount& mount : mirror.Mounts()) {
    if (mount.kind != common::FolderMirror::TMountKind::Shared) continue;
    std::vector<fs::path> paths = EntriesBelow(mount.mirror);
    // Brought over and gone: removed by the run.
    for (const fs::path& path : broughtOver) {
      if (std::optional<fs::path> relative = common::RelativeBelow(path, mount.mirror)) paths.push_back(*relative);
    }
    // The install record is the runs' bookkeeping, not a change to the game (as EntriesBelow leaves it out).
    std::erase_if(paths, [](const fs::path& path) { return !path.empty() && *path.begin() == kStateFolderName; });
    TChangeSummary changes = DescribeTreeChanges(mount.real, mount.mirror, paths, mount.real, dataFolder);
    for (TFileChange& change : changes.files) summary.files.push_back(std::move(change));
  }
  return summary;
}

} // namespace

TDryRunResult DryRunClick(const TStartAction& action, TStartActionUi& ui) {
  common::ScratchFolder scratch(kDryRunScratchPrefix);
  common::FolderMirror mirror(scratch.Path());
  TStartAction inMirror = action.WithProgramFolder(mirror.MountApart(action.ProgramFolder()).string());
  common::TMirrorFileSystem files(mirror);
  inMirror.UseFileSystem(files);
  TMirroredUi mirroredUi(ui, mirror);
  TDryRunResult result;
  result.run = inMirror.BtnContinueClick(mirroredUi);
  // The log was saved in the scratch folder, which goes now.
  result.run.SavedLog.reset();
  if (result.run.UnlistedFailure) result.run.UnlistedFailure = mirror.RealText(*result.run.UnlistedFailure);
  if (result.run.LogSaveFailure) result.run.LogSaveFailure = mirror.RealText(*result.run.LogSaveFailure);
  result.changes = MirroredChanges(mirror, action.DataFolder());
  return result;
}

} // namespace kestrun
