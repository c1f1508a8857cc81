#pragma once

#include "common/Errors.h"
#include "patcher/twoda/CellTextPool.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// Failure of the 2DA handler: a message and the code that identifies it.
class EDead : public common::ECodedError {
public:
  enum TCode : int32_t {
    kErrTextForm = 1,                 // the file is a table in text form
    kErrNotBinary = 2,                // the file is no binary table
    kErrMalformed = 3,                // a damaged file: labels too long or unterminated, a part cut short
    kErrTooManyRows = 4,              // a row count above 9999
    kErrCellBeyondEnd = 5,            // a cell text starting beyond the end of the file
    kErrCellTooLong = 6,              // a cell text longer than 4095 characters
    kErrColumnLookupNotLoaded = 7,    // ColumnIndexOf
    kErrNoSuchColumn = 8,             // ColumnIndexOf
    kErrRowLookupNotLoaded = 9,       // RowIndexOf
    kErrNoSuchRow = 10,               // RowIndexOf
    kErrRowCountNotLoaded = 11,       // RowCount
    kErrColumnCountNotLoaded = 12,    // ColumnCount
    kErrGetColumnLabelNotLoaded = 13, // GetColumnLabel
    kErrGetColumnLabelIndex = 14,     // GetColumnLabel
    kErrGetRowLabelNotLoaded = 15,    // GetRowLabel, HighestNumberAmongRowLabels
    kErrGetRowLabelIndex = 16,        // GetRowLabel
    kErrGetCellNotLoaded = 17,        // GetCellValue and the column scans
    kErrGetCellRow = 18,              // GetCellValue
    kErrGetCellColumn = 19,           // GetCellValue and the column scans
    kErrSetColumnLabelNotLoaded = 20, // SetColumnLabel
    kErrSetColumnLabelIndex = 21,     // SetColumnLabel
    kErrSetRowLabelNotLoaded = 22,    // SetRowLabel
    kErrSetRowLabelIndex = 23,        // SetRowLabel
    kErrSetCellNotLoaded = 24,        // SetCellValue, ReplaceInColumn
    kErrSetCellRow = 25,              // SetCellValue
    kErrSetCellColumn = 26,           // SetCellValue, ReplaceInColumn
    kErrSaveNotLoaded = 27,           // SaveToFile
    kErrSaveEmpty = 28,               // SaveToFile: no rows or no columns
    kErrAddColumnNotLoaded = 29,      // AddColumn
    kErrCopyRowNotLoaded = 30,        // CopyRow
    kErrAddRowNotLoaded = 31,         // AddRow
    kErrTooLargeToSave = 32,          // SaveToFile: a text, label block or cell data block too large
    kErrSeparatorInText = 33,         // SaveToFile: a tab in a label, a zero byte in a column label or cell
  };

  EDead(const std::string& message, int32_t code) : common::ECodedError(message, code) {}
  // " (2DA-" + code + ")".
  std::optional<std::string> LogTag() const override { return " (2DA-" + std::to_string(Code()) + ")"; }
};

// One binary "2DA V2.b" table in memory: labelled columns and rows of text cells, a blank cell
// holding "****". Texts are bytes in the game's code page and are never converted. Every operation
// but LoadFromFile raises its own EDead code when no table is loaded.
class T2DAHandler {
public:
  T2DAHandler();
  T2DAHandler(const T2DAHandler&) = delete;
  T2DAHandler& operator=(const T2DAHandler&) = delete;
  T2DAHandler(T2DAHandler&&) noexcept = default;
  T2DAHandler& operator=(T2DAHandler&&) noexcept = default;

  // Replaces the content with the table in `fileName`. Codes 1 (text-form table) and 2 (not a
  // binary 2DA) keep the previous content; codes 3 to 6 (damaged file) leave the handler not loaded
  // and empty. A file that cannot be read raises common::EFileOpenError.
  void LoadFromFile(const std::filesystem::path& fileName);
  // The same from the bytes of a whole file held in memory, with the same codes; `fileName` is only
  // what FileName() and messages show.
  void LoadFromBytes(std::string_view bytes, const std::string& fileName = {});
  // Writes the table by atomic replacement, clearing a read-only attribute first. Codes 27, 28;
  // code 32 when the table cannot be represented in the format (a text over 4095 characters, a
  // column label block over 4094 bytes, a cell data block over 65,535 bytes even with every equal
  // text shared), code 33 when a label holds a tab, or a column label or cell a zero byte; nothing
  // is written then. File-system failures raise common::EFileCreateError / EInOutError and leave
  // the old file.
  void SaveToFile(const std::filesystem::path& fileName) const;
  // The bytes SaveToFile writes, with the same codes.
  std::string SaveToBytes() const;

  // Appends a row labelled with its own index, every cell "****"; returns its index. Code 31.
  int32_t AddRow();
  // Appends a column labelled "Column" + the new column count, every cell "****"; returns its index.
  // Code 29.
  int32_t AddColumn();
  // Appends a copy of row `sourceRow` labelled `newLabel` (its own index when empty); returns its
  // index, or -1 without a change when `sourceRow` is out of range. Code 30.
  int32_t CopyRow(int32_t sourceRow, const std::string& newLabel);

  // First column / row whose label equals `label` ignoring the case of A to Z. Codes 7, 8 / 9, 10.
  int32_t ColumnIndexOf(std::string_view label) const;
  int32_t RowIndexOf(std::string_view label) const;
  int32_t RowCount() const;    // code 11
  int32_t ColumnCount() const; // code 12

  std::string GetColumnLabel(int32_t column) const;            // codes 13, 14
  std::string GetRowLabel(int32_t row) const;                  // codes 15, 16
  std::string GetCellValue(int32_t row, int32_t column) const; // codes 17, 18, 19
  // Scans of one column or of the row labels, for callers that look through the whole table often:
  // the same results as loops over GetCellValue / GetRowLabel, without a copy or a text comparison
  // per cell.
  // The first row at or after `fromRow` whose cell in `column` is exactly `text` (letter case
  // included), or -1. Codes 17, 19.
  int32_t FindCellInColumn(int32_t column, std::string_view text, int32_t fromRow = 0) const;
  // The largest cell of `column` that is a decimal number (digits 0 to 9 only), or 0 when none is.
  // Codes 17, 19; common::EConvertError for the first such cell, in row order, beyond 32 bits.
  int32_t HighestNumberInColumn(int32_t column) const;
  // The same over the row labels. Code 15; common::EConvertError as above.
  int32_t HighestNumberAmongRowLabels() const;
  // Every cell of `column` that is exactly `from` becomes `to`. Codes 24, 26.
  void ReplaceInColumn(int32_t column, std::string_view from, std::string_view to);

  // Setters store the text unchanged (an empty text stays empty).
  void SetColumnLabel(int32_t column, std::string text);                 // codes 20, 21
  void SetRowLabel(int32_t row, std::string text);                       // codes 22, 23
  void SetCellValue(int32_t row, int32_t column, std::string_view text); // codes 24, 25, 26

  bool Loaded() const noexcept { return loaded_; }
  // The path given to the last load that passed the signature check.
  const std::string& FileName() const noexcept { return fileName_; }

private:
  void ResetContent();
  void Parse(std::string_view bytes);
  std::string Serialize() const;
  void RequireLoaded(int32_t code, const char* message) const;
  void AppendBlankRow(std::string label);

  int32_t columnCount_ = 0;
  int32_t rowCount_ = 0;
  std::vector<std::string> columnLabels_;
  std::vector<std::string> rowLabels_;
  std::vector<std::vector<uint32_t>> cells_; // [row][column], numbers of texts in texts_
  CellTextPool texts_;
  uint32_t blank_ = 0; // number of "****" in texts_
  bool loaded_ = false;
  std::string fileName_;
  std::array<uint8_t, 2> passThrough_{};
};

} // namespace kestrun
