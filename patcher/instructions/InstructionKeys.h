#pragma once

#include <string_view>

namespace kestrun {

// The names an instruction file's sections and keys are read by: one table for the run and for the
// checker (InstructionCheck.h), so that both know the same keys. Names match without regard to
// letter case unless a comment says otherwise.

// The lists and [Settings]; the extended form adds [CompileList] and [SSFList].
inline constexpr std::string_view kSettingsSection = "Settings";
inline constexpr std::string_view kTLKListSection = "TLKList";
inline constexpr std::string_view k2DAListSection = "2DAList";
inline constexpr std::string_view kGFFListSection = "GFFList";
inline constexpr std::string_view kHACKListSection = "HACKList";
inline constexpr std::string_view kInstallListSection = "InstallList";
inline constexpr std::string_view kCompileListSection = "CompileList";
inline constexpr std::string_view kSSFListSection = "SSFList";
inline constexpr std::string_view kListSections[] = {kSettingsSection,    kTLKListSection,  k2DAListSection,
                                                     kGFFListSection,     kHACKListSection, kInstallListSection,
                                                     kCompileListSection, kSSFListSection};

// [Settings].
inline constexpr std::string_view kWindowCaptionSetting = "WindowCaption";
inline constexpr std::string_view kConfirmMessageSetting = "ConfirmMessage";
inline constexpr std::string_view kFileExistsSetting = "FileExists";
inline constexpr std::string_view kInstallerModeSetting = "InstallerMode";
inline constexpr std::string_view kBackupFilesSetting = "BackupFiles";
inline constexpr std::string_view kLogLevelSetting = "LogLevel";
inline constexpr std::string_view kPlaintextLogSetting = "PlaintextLog";
inline constexpr std::string_view kRequiredSetting = "Required";
inline constexpr std::string_view kRequiredMsgSetting = "RequiredMsg";
inline constexpr std::string_view kLookupGameFolderSetting = "LookupGameFolder";
inline constexpr std::string_view kLookupGameNumberSetting = "LookupGameNumber";
inline constexpr std::string_view kSaveProcessedScriptsSetting = "SaveProcessedScripts";
// The settings read as a number (a boolean is a number: 0 false, any other true).
inline constexpr std::string_view kNumberSettings[] = {
    kFileExistsSetting,   kInstallerModeSetting,    kBackupFilesSetting,      kLogLevelSetting,
    kPlaintextLogSetting, kLookupGameFolderSetting, kLookupGameNumberSetting, kSaveProcessedScriptsSetting};
inline constexpr std::string_view kTextSettings[] = {kWindowCaptionSetting, kConfirmMessageSetting, kRequiredSetting,
                                                     kRequiredMsgSetting};

// [TLKList]: "StrRef" + digits names a token; (extended form) a key beginning "Replace" names a talk
// table of replacements. The install list's file lists, [CompileList] and [SSFList] take the same
// "Replace" beginning for an entry that may replace what is there.
inline constexpr std::string_view kStrRefKeyPrefix = "StrRef";
inline constexpr std::string_view kReplaceKeyPrefix = "Replace";

// Keys of a GFF, sound-set or script section that say where its file is (extended form).
inline constexpr std::string_view kDestinationKey = "!Destination";
inline constexpr std::string_view kFilenameKey = "!Filename";
inline constexpr std::string_view kReplaceFileKey = "!ReplaceFile";
inline constexpr std::string_view kPlacementKeys[] = {kDestinationKey, kFilenameKey, kReplaceFileKey};

// A key that adds a field: "AddField" followed by anything (a GFF file section, a field section).
inline constexpr std::string_view kAddFieldKeyPrefix = "AddField";
// The keys of a field section besides its "AddField" keys and its "lang" + digits keys.
inline constexpr std::string_view kFieldTypeKey = "FieldType";
inline constexpr std::string_view kPathKey = "Path";
inline constexpr std::string_view kLabelKey = "Label";
inline constexpr std::string_view kValueKey = "Value";
inline constexpr std::string_view kTypeIdKey = "TypeId";
inline constexpr std::string_view kStrRefKey = "StrRef";
inline constexpr std::string_view kLanguageKeyPrefix = "lang";
inline constexpr std::string_view kFieldSectionKeys[] = {kFieldTypeKey, kPathKey,   kLabelKey,
                                                         kValueKey,     kTypeIdKey, kStrRefKey};

// A [HACKList] file's section: its first key may be this one; every other key is a byte offset.
inline constexpr std::string_view kHackReplaceFileKey = "replacefile";

} // namespace kestrun
