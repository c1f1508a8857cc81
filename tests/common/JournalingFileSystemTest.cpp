#include "common/JournalingFileSystem.h"

#include "common/Errors.h"
#include "common/Sha256.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolderTest;

// Notes what it is told, in order; what it sees of the target when told, to show the order of record and
// rename; and refuses a replacement when asked to.
class TNotingRecorder : public common::TChangeRecorder {
public:
  bool WillReplace(const fs::path& target, const common::TReplacementHint*) override {
    notes.push_back("will " + target.filename().string());
    return true;
  }
  void BeforeReplace(const fs::path& target, const fs::path& temporary, const std::string& digest,
                     const common::TReplacementHint*) override {
    notes.push_back("before " + target.filename().string() + " " + digest + " " +
                    (digest == common::Sha256::OfFile(temporary) ? "matches" : "differs"));
    if (refuse) throw common::EInOutError("refused by the recorder");
  }
  void BeforeRename(const fs::path& target) override {
    notes.push_back("rename " + target.filename().string() + " " + (fs::exists(target) ? "old" : "absent"));
  }
  void FolderCreated(const fs::path& folder) override { notes.push_back("folder " + folder.filename().string()); }
  void AfterReplace(const fs::path& target) override { notes.push_back("after " + target.filename().string()); }

  std::vector<std::string> notes;
  bool refuse = false;
};

class JournalingFileSystemTest : public TempFolderTest {
protected:
  TNotingRecorder recorder;
  common::TJournalingFileSystem files{common::HostFileSystem(), recorder};
};

// Small contents are hashed as they are written, large ones on a thread that reads the temporary back:
// either way the recorder is handed the digest of the content that is renamed into place, before the rename.
TEST_F(JournalingFileSystemTest, TheRecorderHearsOfEachReplacementWithItsDigestBeforeTheRename) {
  const struct {
    const char* name;
    std::string content;
    size_t piece;
  } cases[] = {
      {.name = "small", .content = "the mod's row", .piece = 4},
      {.name = "large, in pieces", .content = std::string((size_t{3} << 20) + 17, 'x') + "end", .piece = 700000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.notes.clear();
    const fs::path target = tmp.Write(std::string(c.name) + ".2da", "old");
    const std::unique_ptr<common::TFileReplacement> file = files.BeginReplace(target);
    for (size_t at = 0; at < c.content.size(); at += c.piece) file->Write(c.content.substr(at, c.piece));
    file->Commit();
    const std::string name = target.filename().string();
    EXPECT_EQ(recorder.notes, (std::vector<std::string>{
                                  "will " + name, "before " + name + " " + common::Sha256::Of(c.content) + " matches",
                                  "rename " + name + " old", "after " + name}));
    EXPECT_EQ(tmp.Read(name), c.content);
  }
}

TEST_F(JournalingFileSystemTest, ARefusedRecordCancelsTheReplacement) {
  const fs::path target = tmp.Write("dialog.tlk", "the player's table");
  recorder.refuse = true;
  EXPECT_THROW(files.ReplaceWholeFile(target, "the mod's table"), common::EInOutError);
  EXPECT_EQ(tmp.Read("dialog.tlk"), "the player's table");
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.Path()), fs::directory_iterator()), 1) << "no temporary left";
}

// Each folder made is told, outermost first, so that an undo can remove them innermost first.
TEST_F(JournalingFileSystemTest, EachNewFolderIsToldOutermostFirst) {
  tmp.MakeFolder("game");
  files.CreateFolderPath(tmp.Path() / "game/movies/extra");
  EXPECT_EQ(recorder.notes, (std::vector<std::string>{"folder movies", "folder extra"}));
  EXPECT_TRUE(fs::is_directory(tmp.Path() / "game/movies/extra"));
}

} // namespace
