#pragma once

#include "patcher/instructions/MemoryTokens.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrun {

// Value forms and codes shared by the 2DA modifier kinds.

// The words a key of a table's section names its modifier kind by, tested in this order, letter
// case included, anywhere in the key.
inline constexpr std::string_view kAddRowWord = "AddRow";
inline constexpr std::string_view kChangeRowWord = "ChangeRow";
inline constexpr std::string_view kAddColumnWord = "AddColumn";
inline constexpr std::string_view kCopyRowWord = "CopyRow";

// The modifier kind a key of a table's section names: the first of the four words the key contains,
// letter case included, in the order above.
enum class TModifierChoice { None, AddRow, ChangeRow, AddColumn, CopyRow };
TModifierChoice ModifierOfKey(std::string_view key);

// The keys of modifier sections that are no column label. "ExclusiveColumn" and "LabelIndex" count
// only as written, letter case included; the others in any letter case. The same words, as written,
// are what a storing key's value selects ("RowIndex", "RowLabel", "ColumnLabel").
inline constexpr std::string_view kExclusiveColumnKey = "ExclusiveColumn";
inline constexpr std::string_view kRowIndexKey = "RowIndex";
inline constexpr std::string_view kRowLabelKey = "RowLabel";
inline constexpr std::string_view kLabelIndexKey = "LabelIndex";
inline constexpr std::string_view kNewRowLabelKey = "NewRowLabel";
inline constexpr std::string_view kColumnLabelKey = "ColumnLabel";
inline constexpr std::string_view kDefaultValueKey = "DefaultValue";
// The column "LabelIndex" looks in, named exactly so.
inline constexpr std::string_view kLabelColumn = "label";

// Which of those keys each kind knows; any other key of AddRow, ChangeRow and CopyRow names a column,
// and AddColumn's other keys name rows ("I" + index, "L" + label).
inline constexpr std::string_view kAddRowKeys[] = {kExclusiveColumnKey, kRowLabelKey};
inline constexpr std::string_view kChangeRowKeys[] = {kRowIndexKey, kRowLabelKey, kLabelIndexKey};
inline constexpr std::string_view kCopyRowKeys[] = {kRowIndexKey, kRowLabelKey, kExclusiveColumnKey, kNewRowLabelKey};
inline constexpr std::string_view kAddColumnKeys[] = {kColumnLabelKey, kDefaultValueKey};
inline constexpr std::string_view kBlankCell = "****";
// The EDead codes of a label lookup that finds nothing.
inline constexpr int32_t kColumnNotFound = 8;
inline constexpr int32_t kRowNotFound = 10;

// A value asking for the next highest value: it begins with "high()" in any letter case.
bool IsHighValue(std::string_view value);
// A value that may ask for an increment: it begins with "inc(" in any letter case.
bool IsIncrementValue(std::string_view value);

} // namespace kestrun
