#pragma once

// What the journal's reading, recording and undoing share: the line format, the archive diff and the
// places of a record. Private to the engine.

#include "patcher/engine/InstallJournal.h"
#include "patcher/formats/UERFFile.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun::journal {

inline constexpr std::string_view kHeader = "kestrun-journal\t1";
inline constexpr std::string_view kStateTag = "state";
inline constexpr std::string_view kRunTag = "run";
inline constexpr std::string_view kFolderTag = "folder";
inline constexpr std::string_view kFileTag = "file";
inline constexpr std::string_view kResourceTag = "resource";
inline constexpr std::string_view kEndTag = "end";
inline constexpr std::string_view kWholeKind = "whole";
inline constexpr std::string_view kByResourceKind = "resources";

// One journal line: the fields escaped and joined by tabs.
std::string Record(std::initializer_list<std::string_view> fields);
std::string FileRecord(const TJournalChange& change);
std::string ResourceRecord(const TJournalChange& change);
std::string FolderRecord(const std::string& folder);
std::string RunRecord(const std::filesystem::path& gameFolder);
bool IsState(std::string_view state);
bool IsResourceType(std::string_view text);
[[noreturn]] void Damaged(const std::filesystem::path& file, size_t line, const std::string& what);
// The fields of one journal line, checked against what its tag needs.
std::vector<std::string> Fields(const std::filesystem::path& file, size_t number, std::string_view line);

bool BeginsAsArchive(const std::filesystem::path& path);
std::optional<TERFFile> ArchiveOf(std::shared_ptr<const std::string> bytes);
// The archive `file` holds, read through `files`. Raises what TERFFile::LoadFromBytes raises.
TERFFile LoadArchive(common::TFileSystem& files, const std::filesystem::path& file);
// The resources that differ between two forms of one archive, as journal changes of `file`.
std::vector<TJournalChange> ResourceChanges(const std::string& file, const std::string& archiveBefore,
                                            const TERFFile& before, const TERFFile& after);

std::string StateOfFile(common::TFileSystem& files, const std::filesystem::path& path);
std::string StateOfResource(const TERFFile& archive, const std::string& resRef, uint16_t type);
std::string HostForm(const std::string& relative);
std::string ResourceShown(const TJournalChange& change);

// `path` is inside `root` (also through links), or raises the refusal every command gives.
void RequireInside(common::TFileSystem& files, const std::filesystem::path& path, const std::filesystem::path& root,
                   const std::string& rootName);
// The identity the state folder of `gameFolder` holds; empty when it has none.
std::string StateIdentity(common::TFileSystem& files, const std::filesystem::path& gameFolder);
// True for the journal's own files: nothing inside a state folder is ever recorded as a change.
bool IsOwnRecord(const std::filesystem::path& path);

} // namespace kestrun::journal
