#include "patcher/twoda/U2DAEdit.h"

#include "common/AtomicFile.h"
#include "common/ByteCursor.h"
#include "common/ByteWriter.h"
#include "common/FileHelpers.h"
#include "common/Text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace kestrun {

using enum EDead::TCode;

namespace {

constexpr std::string_view kSignature = "2DA V2.b";
constexpr std::string_view kTextFormSignature = "2DA V2.0";
constexpr std::string_view kBlank = "****";
constexpr size_t kMaxText = 4095;             // every label and cell passes a 4096-byte buffer
constexpr size_t kMaxColumnLabelBlock = 4094; // labels, tabs and the closing zero byte
constexpr int32_t kMaxRows = 9999;
constexpr uint32_t kMaxOffset = std::numeric_limits<uint16_t>::max();
// A cell data block is kept within what 16-bit offsets measure, its last text included.
constexpr size_t kMaxCellBlock = kMaxOffset;

const char* const kMalformed = "Malformatted data encountered while reading 2DA! Unable to continue!";
const char* const kTooLarge = "The 2da data is too large to be saved in the binary format.";
const char* const kSeparatorInText =
    "The 2da data holds a label with a tab, a column label or cell with a zero byte, and cannot be saved in the "
    "binary format.";

[[noreturn]] void Fail(int32_t code, const std::string& message) { throw EDead(message, code); }

bool IsValidIndex(int32_t index, int32_t count) { return index >= 0 && index < count; }

// The part of the file read while a cell's text is looked for: a start beyond the end of the file
// has a code of its own.
constexpr const char* kCellTextStart = "the start of a cell text";

// The one place where data missing at the end of the file becomes an EDead (the cursor checks every
// read): code 5 for a cell text that would start beyond the end, code 3 for everything else.
[[noreturn]] void FailCutShort(const common::ECursorRange& e) {
  if (e.Section() == kCellTextStart) {
    Fail(kErrCellBeyondEnd, "Attempted to read past end of file while reading 2DA cell entry. Aborting...");
  }
  Fail(kErrMalformed, kMalformed);
}

bool HasByte(std::string_view text, char byte) { return text.find(byte) != std::string_view::npos; }

} // namespace

T2DAHandler::T2DAHandler() { ResetContent(); }

void T2DAHandler::ResetContent() {
  columnCount_ = 0;
  rowCount_ = 0;
  columnLabels_.clear();
  rowLabels_.clear();
  cells_.clear();
  texts_.Clear();
  blank_ = texts_.Intern(kBlank);
  loaded_ = false;
  passThrough_ = {0, 0};
}

void T2DAHandler::RequireLoaded(int32_t code, const char* message) const {
  if (!loaded_) Fail(code, message);
}

// --- reading ---

void T2DAHandler::LoadFromFile(const std::filesystem::path& fileName) {
  LoadFromBytes(common::ReadWholeFile(fileName), fileName.string());
}

void T2DAHandler::LoadFromBytes(std::string_view bytes, const std::string& fileName) {
  const std::string_view signature = std::string_view(bytes).substr(0, kSignature.size());
  if (signature == kTextFormSignature) {
    Fail(kErrTextForm,
         "Specified file was a 2DA file but not in binary format. That format is unhandled at this time. Unable to "
         "load.");
  }
  if (signature != kSignature) Fail(kErrNotBinary, "Specified file is not a valid binary 2DA file. Unable to load.");

  fileName_ = fileName;
  ResetContent();
  try {
    Parse(bytes);
  } catch (const common::ECursorRange& e) {
    ResetContent();
    FailCutShort(e);
  } catch (const EDead&) {
    ResetContent();
    throw;
  }
  loaded_ = true;
}

void T2DAHandler::Parse(std::string_view bytes) {
  common::ByteCursor cursor(bytes);
  cursor.Skip(kSignature.size());
  cursor.Skip(1); // the line end; its value does not matter

  // Column labels: each ends at its tab; the block ends at its zero byte, which must come within
  // 4094 bytes. Bytes after the last tab are not a label.
  const std::optional<std::string_view> columnBlock = cursor.BytesBefore('\0', kMaxColumnLabelBlock - 1);
  if (!columnBlock) Fail(kErrMalformed, kMalformed);
  for (size_t start = 0, tab = columnBlock->find('\t'); tab != std::string_view::npos;
       start = tab + 1, tab = columnBlock->find('\t', start)) {
    columnLabels_.emplace_back(columnBlock->substr(start, tab - start));
  }
  columnCount_ = static_cast<int32_t>(columnLabels_.size());

  // A row count that is missing or negative is damage like any other (code 3).
  const int32_t rows = cursor.I32();
  if (rows > kMaxRows) {
    Fail(kErrTooManyRows, "Sanity check failed, number of 2DA rows reported as unrealistically large! Load aborted.");
  }
  if (rows < 0) Fail(kErrMalformed, kMalformed);
  // Row labels that run past the end of the file or past 4095 characters are code 3 as well.
  rowLabels_.reserve(static_cast<size_t>(rows));
  for (int32_t r = 0; r < rows; ++r) {
    const std::optional<std::string_view> label = cursor.BytesBefore('\t', kMaxText);
    if (!label) Fail(kErrMalformed, kMalformed);
    rowLabels_.emplace_back(*label);
  }
  rowCount_ = rows;

  cells_.assign(static_cast<size_t>(rowCount_), std::vector<uint32_t>());
  if (rowCount_ == 0 || columnCount_ == 0) {
    for (auto& row : cells_) row.assign(static_cast<size_t>(columnCount_), blank_);
    return;
  }

  const size_t columns = static_cast<size_t>(columnCount_);
  common::ByteCursor offsets(cursor.Bytes(static_cast<size_t>(rowCount_) * columns * 2));
  passThrough_[0] = cursor.U8();
  passThrough_[1] = cursor.U8();
  const size_t dataStart = cursor.Position();

  // Cells sharing a stored text share its offset; each offset is decoded once.
  constexpr uint32_t kUnread = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> textAtOffset(size_t{kMaxOffset} + 1, kUnread);
  for (std::vector<uint32_t>& row : cells_) {
    row.resize(columns);
    for (uint32_t& cell : row) {
      const uint16_t offset = offsets.U16();
      uint32_t& id = textAtOffset[offset];
      if (id == kUnread) {
        cursor.SetSection(kCellTextStart);
        cursor.Seek(dataStart + offset);
        cursor.SetSection("a cell text");
        const std::optional<std::string_view> text = cursor.BytesBefore('\0', kMaxText);
        if (!text) Fail(kErrCellTooLong, "Buffer overflow while reading 2DA cell entry. This is very bad.");
        id = text->empty() ? blank_ : texts_.Intern(*text);
      }
      cell = id;
    }
  }
}

// --- writing ---

void T2DAHandler::SaveToFile(const std::filesystem::path& fileName) const {
  const std::string bytes = SaveToBytes();
  common::ClearReadOnly(fileName);
  common::AtomicFile::WriteWholeFile(fileName, bytes);
}

std::string T2DAHandler::SaveToBytes() const {
  RequireLoaded(kErrSaveNotLoaded, "No 2da file has been loaded that can be saved.");
  if (columnCount_ < 1 || rowCount_ < 1)
    Fail(kErrSaveEmpty, "The open 2da file is empty. There is no point in saving it.");
  return Serialize();
}

namespace {

// Where each cell's text is stored. Both layouts below give up (nullopt) as soon as the data block
// grows past 65,535 bytes.
struct CellLayout {
  // Room for every cell's offset at once: a large table's layout never grows and copies itself.
  explicit CellLayout(const std::vector<std::vector<uint32_t>>& cells) {
    offsets.reserve(cells.size() * (cells.empty() ? 0 : cells.front().size()));
  }

  // Stores text `id` with its zero byte at the end of the block (a blank cell as the zero byte
  // alone) and answers where it starts, or nothing when the block would then pass 65,535 bytes.
  std::optional<uint32_t> Store(const CellTextPool& texts, uint32_t id, uint32_t blank) {
    const auto position = static_cast<uint32_t>(data.size());
    if (id != blank) data += texts.Text(id);
    data.push_back('\0');
    if (data.size() > kMaxCellBlock) return std::nullopt;
    return position;
  }

  std::string data;              // the cell data block
  std::vector<uint16_t> offsets; // per cell, row by row
};

// The stored position of a cell is lent by the first earlier cell with the same text among rows 0
// to R and, in each of them, columns 0 to C. Per text the cells that could ever be that first cell
// are stored at strictly falling columns in visiting order: a later cell at a column no smaller
// than an earlier one's is always preceded by it. So a text's lender for column C is the stored
// cell with the largest column <= C, and it never changes once there is one.
class TLenders {
public:
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

  TLenders(size_t textCount, size_t columnCount) : columns_(columnCount) {
    // A table of every text by every column answers with one look and no branch to mispredict; it
    // is used while it stays small, the lists of stored cells otherwise. It holds the number of the
    // stored cell (a stored cell takes two bytes of the data block but for the empty texts, so
    // their count fits 16 bits), which keeps it small enough for the processor's caches.
    if (textCount * columnCount <= kDenseLimit) {
      dense_.assign(textCount * columnCount, kNoCell);
      leftmost_.assign(textCount, columnCount);
    } else {
      stored_.resize(textCount);
    }
  }

  // The position lent to a cell of text `id` at `column`; kNone when no earlier cell lends one.
  uint32_t Find(uint32_t id, size_t column) const {
    if (!dense_.empty()) {
      const uint16_t cell = dense_[id * columns_ + column];
      return cell != kNoCell ? positions_[cell] : kNone;
    }
    const std::vector<Stored>& list = stored_[id];
    const auto lender =
        std::partition_point(list.begin(), list.end(), [column](const Stored& s) { return s.column > column; });
    return lender != list.end() ? lender->position : kNone;
  }

  // Records a cell of text `id` stored at `position`, left of every cell of that text stored before.
  // False when the cells stored outnumber what the table can tell apart (never for a data block a
  // 16-bit offset reaches).
  bool Add(uint32_t id, size_t column, uint32_t position) {
    if (dense_.empty()) {
      stored_[id].push_back({column, position});
      return true;
    }
    if (positions_.size() >= kNoCell) return false;
    const auto cell = static_cast<uint16_t>(positions_.size());
    positions_.push_back(position);
    uint16_t* row = &dense_[id * columns_];
    std::fill(row + column, row + leftmost_[id], cell);
    leftmost_[id] = column;
    return true;
  }

private:
  static constexpr size_t kDenseLimit = size_t{1} << 22;
  static constexpr uint16_t kNoCell = std::numeric_limits<uint16_t>::max();
  struct Stored {
    size_t column;
    uint32_t position;
  };

  size_t columns_;
  std::vector<uint16_t> dense_;
  std::vector<uint32_t> positions_; // by stored cell number
  std::vector<size_t> leftmost_;
  std::vector<std::vector<Stored>> stored_;
};

std::optional<CellLayout> LayoutSharingEarlierCells(const std::vector<std::vector<uint32_t>>& cells,
                                                    const CellTextPool& texts, uint32_t blank) {
  TLenders lenders(texts.Size(), cells.empty() ? 0 : cells.front().size());
  CellLayout layout(cells);
  for (const auto& row : cells) {
    for (size_t c = 0; c < row.size(); ++c) {
      const uint32_t id = row[c];
      uint32_t position = lenders.Find(id, c);
      if (position == TLenders::kNone) {
        const std::optional<uint32_t> stored = layout.Store(texts, id, blank);
        if (!stored || !lenders.Add(id, c, *stored)) return std::nullopt;
        position = *stored;
      }
      layout.offsets.push_back(static_cast<uint16_t>(position));
    }
  }
  return layout;
}

// Every distinct text stored once, in order of first use: the smallest data block the format
// allows, for tables whose texts do not fit 16-bit offsets otherwise.
std::optional<CellLayout> LayoutSharingAllEqualCells(const std::vector<std::vector<uint32_t>>& cells,
                                                     const CellTextPool& texts, uint32_t blank) {
  constexpr uint32_t kNotStored = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> position(texts.Size(), kNotStored);
  CellLayout layout(cells);
  for (const auto& row : cells) {
    for (const uint32_t id : row) {
      if (position[id] == kNotStored) {
        const std::optional<uint32_t> stored = layout.Store(texts, id, blank);
        if (!stored) return std::nullopt;
        position[id] = *stored;
      }
      layout.offsets.push_back(static_cast<uint16_t>(position[id]));
    }
  }
  return layout;
}

} // namespace

std::string T2DAHandler::Serialize() const {
  // Refuse, before anything is written, what a reader could not read back as written.
  size_t columnBlock = 1;
  for (const std::string& label : columnLabels_) {
    if (HasByte(label, '\t') || HasByte(label, '\0')) Fail(kErrSeparatorInText, kSeparatorInText);
    columnBlock += label.size() + 1;
  }
  if (columnBlock > kMaxColumnLabelBlock) Fail(kErrTooLargeToSave, kTooLarge);
  // A row label ends only at its tab, so a zero byte inside it reads back unchanged.
  for (const std::string& label : rowLabels_) {
    if (HasByte(label, '\t')) Fail(kErrSeparatorInText, kSeparatorInText);
    if (label.size() > kMaxText) Fail(kErrTooLargeToSave, kTooLarge);
  }
  std::vector<uint8_t> checked(texts_.Size(), 0);
  for (const auto& row : cells_) {
    for (const uint32_t id : row) {
      if (checked[id] != 0) continue;
      checked[id] = 1;
      if (HasByte(texts_.Text(id), '\0')) Fail(kErrSeparatorInText, kSeparatorInText);
      if (texts_.Text(id).size() > kMaxText) Fail(kErrTooLargeToSave, kTooLarge);
    }
  }

  // Sharing every equal text is valid for readers of the format; it is used only when the usual
  // layout's data block would pass 65,535 bytes.
  std::optional<CellLayout> layout = LayoutSharingEarlierCells(cells_, texts_, blank_);
  if (!layout) layout = LayoutSharingAllEqualCells(cells_, texts_, blank_);
  if (!layout) Fail(kErrTooLargeToSave, kTooLarge);

  common::ByteWriter out;
  size_t rowBlock = 0;
  for (const std::string& label : rowLabels_) rowBlock += label.size() + 1;
  out.Reserve(kSignature.size() + 1 + columnBlock + 4 + rowBlock + 2 * layout->offsets.size() + 2 +
              layout->data.size());
  out.Bytes(kSignature);
  out.U8(0x0A);
  for (const std::string& label : columnLabels_) {
    out.Bytes(label);
    out.U8('\t');
  }
  out.U8(0);
  out.I32(rowCount_);
  for (const std::string& label : rowLabels_) {
    out.Bytes(label);
    out.U8('\t');
  }
  out.U16s(layout->offsets);
  out.U8(passThrough_[0]);
  out.U8(passThrough_[1]);
  out.Bytes(layout->data);
  return out.Take();
}

// --- changing the table ---

void T2DAHandler::AppendBlankRow(std::string label) {
  rowLabels_.push_back(std::move(label));
  cells_.emplace_back(static_cast<size_t>(columnCount_), blank_);
  ++rowCount_;
}

int32_t T2DAHandler::AddRow() {
  RequireLoaded(kErrAddRowNotLoaded, "No 2da file has been loaded. Unable to add row.");
  const int32_t index = rowCount_;
  AppendBlankRow(std::to_string(index));
  return index;
}

int32_t T2DAHandler::AddColumn() {
  RequireLoaded(kErrAddColumnNotLoaded, "No 2da file has been loaded. Unable to add column.");
  const int32_t index = columnCount_;
  columnLabels_.push_back("Column" + std::to_string(index + 1));
  for (auto& row : cells_) row.push_back(blank_);
  ++columnCount_;
  return index;
}

int32_t T2DAHandler::CopyRow(int32_t sourceRow, const std::string& newLabel) {
  RequireLoaded(kErrCopyRowNotLoaded, "No 2da file has been loaded. Unable to copy row.");
  if (!IsValidIndex(sourceRow, rowCount_)) return -1;
  const int32_t index = rowCount_;
  AppendBlankRow(newLabel.empty() ? std::to_string(index) : newLabel);
  cells_[static_cast<size_t>(index)] = cells_[static_cast<size_t>(sourceRow)];
  return index;
}

// --- looking up ---

int32_t T2DAHandler::ColumnIndexOf(std::string_view label) const {
  RequireLoaded(kErrColumnLookupNotLoaded, "No 2da file has been loaded. Unable to look up column labels.");
  for (size_t i = 0; i < columnLabels_.size(); ++i) {
    if (common::EqualsIgnoreCase(columnLabels_[i], label)) return static_cast<int32_t>(i);
  }
  Fail(kErrNoSuchColumn, "Unable to find a column matching the label " + std::string(label) + " in " + fileName_ + "!");
}

int32_t T2DAHandler::RowIndexOf(std::string_view label) const {
  RequireLoaded(kErrRowLookupNotLoaded, "No 2da file has been loaded. Unable to look up row labels.");
  for (size_t i = 0; i < rowLabels_.size(); ++i) {
    if (common::EqualsIgnoreCase(rowLabels_[i], label)) return static_cast<int32_t>(i);
  }
  Fail(kErrNoSuchRow, "Unable to find a row matching the label " + std::string(label) + "!");
}

int32_t T2DAHandler::RowCount() const {
  RequireLoaded(kErrRowCountNotLoaded, "No 2da file has been loaded. Unable to look up row count.");
  return rowCount_;
}

int32_t T2DAHandler::ColumnCount() const {
  RequireLoaded(kErrColumnCountNotLoaded, "No 2da file has been loaded. Unable to look up column count.");
  return columnCount_;
}

std::string T2DAHandler::GetColumnLabel(int32_t column) const {
  RequireLoaded(kErrGetColumnLabelNotLoaded, "No 2da file has been loaded. Unable to look up column label.");
  if (!IsValidIndex(column, columnCount_))
    Fail(kErrGetColumnLabelIndex, "Invalid column index specified, unable to look up column label.");
  return columnLabels_[static_cast<size_t>(column)];
}

std::string T2DAHandler::GetRowLabel(int32_t row) const {
  RequireLoaded(kErrGetRowLabelNotLoaded, "No 2da file has been loaded. Unable to look up row label.");
  if (!IsValidIndex(row, rowCount_))
    Fail(kErrGetRowLabelIndex, "Invalid row index specified, unable to look up row label.");
  return rowLabels_[static_cast<size_t>(row)];
}

std::string T2DAHandler::GetCellValue(int32_t row, int32_t column) const {
  RequireLoaded(kErrGetCellNotLoaded, "No 2da file has been loaded. Unable to look up cell value.");
  if (!IsValidIndex(row, rowCount_)) Fail(kErrGetCellRow, "Invalid row index specified, unable to look up cell value.");
  if (!IsValidIndex(column, columnCount_))
    Fail(kErrGetCellColumn, "Invalid column index specified, unable to look up cell value.");
  return texts_.Text(cells_[static_cast<size_t>(row)][static_cast<size_t>(column)]);
}

int32_t T2DAHandler::FindCellInColumn(int32_t column, std::string_view text, int32_t fromRow) const {
  RequireLoaded(kErrGetCellNotLoaded, "No 2da file has been loaded. Unable to look up cell value.");
  if (!IsValidIndex(column, columnCount_))
    Fail(kErrGetCellColumn, "Invalid column index specified, unable to look up cell value.");
  // A text no cell was ever given cannot be in the column.
  const std::optional<uint32_t> id = texts_.Find(text);
  if (!id) return -1;
  const auto c = static_cast<size_t>(column);
  for (int32_t r = std::max(fromRow, 0); r < rowCount_; ++r) {
    if (cells_[static_cast<size_t>(r)][c] == *id) return r;
  }
  return -1;
}

int32_t T2DAHandler::HighestNumberInColumn(int32_t column) const {
  RequireLoaded(kErrGetCellNotLoaded, "No 2da file has been loaded. Unable to look up cell value.");
  if (!IsValidIndex(column, columnCount_))
    Fail(kErrGetCellColumn, "Invalid column index specified, unable to look up cell value.");
  const auto c = static_cast<size_t>(column);
  int64_t highest = 0;
  for (const auto& row : cells_) {
    const int64_t number = texts_.Number(row[c]);
    if (number == CellTextPool::kBeyond32Bits) {
      throw common::EConvertError(common::InvalidIntegerMessage(texts_.Text(row[c])));
    }
    highest = std::max(highest, number);
  }
  return static_cast<int32_t>(highest);
}

int32_t T2DAHandler::HighestNumberAmongRowLabels() const {
  RequireLoaded(kErrGetRowLabelNotLoaded, "No 2da file has been loaded. Unable to look up row label.");
  int64_t highest = 0;
  for (const std::string& label : rowLabels_) {
    const int64_t number = CellTextPool::NumberOf(label);
    if (number == CellTextPool::kBeyond32Bits) throw common::EConvertError(common::InvalidIntegerMessage(label));
    highest = std::max(highest, number);
  }
  return static_cast<int32_t>(highest);
}

void T2DAHandler::ReplaceInColumn(int32_t column, std::string_view from, std::string_view to) {
  RequireLoaded(kErrSetCellNotLoaded, "No 2da file has been loaded. Unable to set cell value.");
  if (!IsValidIndex(column, columnCount_))
    Fail(kErrSetCellColumn, "Invalid column index specified, unable to set cell value.");
  const std::optional<uint32_t> fromId = texts_.Find(from);
  if (!fromId) return;
  const uint32_t toId = texts_.Intern(to);
  const auto c = static_cast<size_t>(column);
  for (auto& row : cells_) {
    if (row[c] == *fromId) row[c] = toId;
  }
}

void T2DAHandler::SetColumnLabel(int32_t column, std::string text) {
  RequireLoaded(kErrSetColumnLabelNotLoaded, "No 2da file has been loaded. Unable to set column label.");
  if (!IsValidIndex(column, columnCount_))
    Fail(kErrSetColumnLabelIndex, "Invalid column index specified, unable to set column label.");
  columnLabels_[static_cast<size_t>(column)] = std::move(text);
}

void T2DAHandler::SetRowLabel(int32_t row, std::string text) {
  RequireLoaded(kErrSetRowLabelNotLoaded, "No 2da file has been loaded. Unable to set row label.");
  if (!IsValidIndex(row, rowCount_))
    Fail(kErrSetRowLabelIndex, "Invalid row index specified, unable to set row label.");
  rowLabels_[static_cast<size_t>(row)] = std::move(text);
}

void T2DAHandler::SetCellValue(int32_t row, int32_t column, std::string_view text) {
  RequireLoaded(kErrSetCellNotLoaded, "No 2da file has been loaded. Unable to set cell value.");
  if (!IsValidIndex(row, rowCount_)) Fail(kErrSetCellRow, "Invalid row index specified, unable to set cell value.");
  if (!IsValidIndex(column, columnCount_))
    Fail(kErrSetCellColumn, "Invalid column index specified, unable to set cell value.");
  cells_[static_cast<size_t>(row)][static_cast<size_t>(column)] = texts_.Intern(text);
}

} // namespace kestrun
