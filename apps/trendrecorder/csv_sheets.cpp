/*
 * Turns the store's sheets into CSV files and back, keeping the type of each value. exportSheets()
 * writes a file for each t or d sheet that has cells to write, and importSheets() reads such files
 * in one transaction, so that an error in one file undoes the whole import. The types survive in
 * the spelling: texts are quoted, and floating-point values never look like whole numbers.
 * readCsv() holds one buffer and one field at a time and hands each field to a callback with its
 * place; parseCsv() uses it to collect rows in memory.
 */
#include "csv_sheets.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "shiftstore/item_grammar.h"

namespace trendrecorder {
namespace {

constexpr std::int32_t kMaxRows = kMaxCsvRows;
constexpr std::int32_t kMaxColumns = kMaxCsvColumns;

// The network becomes the start of a file name, where a slash would lead into another directory
// and a zero byte would cut the name short.
bool safeFileName(const std::string& network) {
  return !network.empty() && network != "." && network != ".." && network.find('/') == std::string::npos &&
         network.find('\0') == std::string::npos;
}

std::string quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string csvValue(const vorel::StoredValue& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (const auto* r = std::get_if<double>(&value)) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *r);
    std::string text(buffer, result.ptr);
    // The double 5 comes out as 5 and would return as an integer, so it becomes 5.0. The n spares
    // inf and nan, which storedFromField() refuses on the way back.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
  }
  if (const auto* t = std::get_if<std::string>(&value)) return quote(*t);
  return {};
}

// The order decides the type: 5 is an integer, 5.0 a double, "5" in quotes a text, and 5 kg, which
// neither number parser reads to its end, a text too.
vorel::StoredValue storedFromField(const CsvField& field) {
  if (field.quoted) return field.text;
  const std::string& s = field.text;
  if (s.empty()) return std::monostate{};
  const char* end = s.data() + s.size();
  // A leading '+' is allowed before a digit or point only, so "+-5" stays a text.
  const bool plus = s[0] == '+' && s.size() > 1 && s[1] != '-' && s[1] != '+';
  const char* begin = s.data() + (plus ? 1 : 0);
  const auto refuse = [&](const char* why) -> vorel::StoredValue {
    throw std::invalid_argument(s + " " + why + "; quote it to keep it as a text");
  };
  std::int64_t integer = 0;
  auto [ip, iec] = std::from_chars(begin, end, integer);
  if (ip == end) {
    if (iec == std::errc()) return integer;
    // Falling through would read 9223372036854775809 as a double and silently lose its last digit.
    if (iec == std::errc::result_out_of_range) return refuse("is a whole number beyond 64 bits");
  }
  double real = 0;
  auto [rp, rec] = std::from_chars(begin, end, real);
  if (rp == end) {
    if (rec == std::errc::result_out_of_range) return refuse("is a number beyond the range of a double");
    if (rec == std::errc() && !std::isfinite(real)) return refuse("is no finite number");
    if (rec == std::errc()) return real;
  }
  return s;  // a hand-written file may leave texts unquoted
}

std::string csvPlaceText(const std::string& fileName, const CsvPlace& place) {
  return fileName + ", line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

void readCsv(std::istream& in, const std::string& fileName,
             const std::function<void(const CsvPlace&, CsvField&)>& onField) {
  std::vector<char> buffer(1 << 16);
  std::size_t at = 0, size = 0;
  const auto refill = [&] {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    size = static_cast<std::size_t>(in.gcount());
    at = 0;
    // A short last read sets the fail and end bits only, so just the bad bit counts as an error.
    if (in.bad()) throw std::runtime_error("cannot read " + fileName);
  };
  // The next byte, or -1 at the end.
  const auto peek = [&]() -> int {
    // peek() does not consume; its callers advance the position themselves. As it refills when
    // needed, a doubled quote or a CR LF may straddle two buffers.
    if (at == size) refill();
    return at < size ? static_cast<unsigned char>(buffer[at]) : -1;
  };
  refill();
  // Skips a UTF-8 byte order mark, which would otherwise join the first field and make its opening
  // quote malformed.
  if (size >= 3 && std::equal(buffer.begin(), buffer.begin() + 3, "\xEF\xBB\xBF")) at = 3;

  std::int64_t line = 1;
  CsvPlace place;
  CsvField field;
  bool fieldStarted = false, rowStarted = false;
  const auto malformed = [&](const std::string& why) {
    throw std::runtime_error(csvPlaceText(fileName, place) + ": " + why);
  };
  const auto append = [&](char c) {
    if (field.text.size() == kMaxCsvFieldBytes)
      malformed("a field longer than " + std::to_string(kMaxCsvFieldBytes) + " bytes");
    field.text += c;
  };
  const auto endField = [&] {
    onField(place, field);
    // The callback may have moved the text out, so the field is built anew for the next one.
    field = {};
    fieldStarted = false;
  };
  for (int c = peek(); c >= 0; c = peek()) {
    // A quoted field may span lines; its errors are reported at the line where it began.
    if (!fieldStarted) place.line = line;
    if (!rowStarted) {
      // Checked once a byte of the row is there, so a file whose last allowed row ends in a line
      // break passes.
      if (place.row > kMaxRows) malformed("more than " + std::to_string(kMaxRows) + " rows");
      rowStarted = true;
    }
    if (c == '"' && !fieldStarted) {
      // A quoted field runs to the quote that is not doubled.
      field.quoted = true;
      fieldStarted = true;
      ++at;
      for (;;) {
        const int q = peek();
        if (q < 0) malformed("a quoted field that is never closed");
        ++at;
        if (q == '"') {
          if (peek() != '"') break;
          ++at;
        } else if (q == '\n') {
          ++line;
        }
        append(static_cast<char>(q));
      }
      const int after = peek();
      if (after >= 0 && after != ',' && after != '\n' && after != '\r')
        malformed("text after a quoted field");
      continue;
    }
    ++at;
    if (c == ',') {
      endField();
      if (place.column == kMaxColumns) {
        // The field in the last allowed column has been handed over; this step makes the message
        // name the column that is too many.
        ++place.column;
        malformed("more than " + std::to_string(kMaxColumns) + " columns");
      }
      ++place.column;
    } else if (c == '\n' || c == '\r') {
      endField();
      // CR LF counts as one line break. A blank line still gives one empty field in column 1.
      if (c == '\r' && peek() == '\n') ++at;
      ++line;
      ++place.row;
      place.column = 1;
      rowStarted = false;
    } else {
      if (c == '"') malformed("a quote inside an unquoted field");
      append(static_cast<char>(c));
      fieldStarted = true;
    }
  }
  // Hands over a last row without a line break; after a final line break rowStarted is false and
  // no extra row appears.
  if (rowStarted) endField();
}

std::vector<CsvRow> parseCsv(const std::string& content, const std::string& fileName) {
  std::istringstream in(content);
  std::vector<CsvRow> rows;
  readCsv(in, fileName, [&](const CsvPlace& place, CsvField& field) {
    if (rows.size() < static_cast<std::size_t>(place.row)) rows.resize(place.row);
    rows.back().push_back(std::move(field));
  });
  return rows;
}

int exportSheets(vorel::StoreReader& store, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  int written = 0;
  std::int64_t leftOut = 0;
  for (const auto& book : store.workbooks()) {
    const std::string sheetName = book.network + "_" + std::to_string(book.number);
    for (char sheet : {'t', 'd'}) {
      std::vector<std::string> unusable;
      auto cells = store.cells(book.id, sheet, unusable);
      const auto name = dir / (sheetName + sheet + ".csv");
      const auto notWritten = [&](const std::string& what) {
        std::cerr << "trendrecorder: " << name.filename().string() << ": " << what << " not written\n";
        // Counted rather than thrown, so the remaining cells and files are still written; the
        // error comes at the end.
        ++leftOut;
      };
      if (!safeFileName(book.network)) {
        if (cells.empty() && unusable.empty()) continue;
        std::cerr << "trendrecorder: network \"" << book.network << "\" cannot name a file\n";
        leftOut += static_cast<std::int64_t>(cells.size() + unusable.size());
        continue;
      }
      for (const auto& u : unusable) notWritten("the cell at " + u + ", which is no cell of a sheet,");
      // Cells beyond what a CSV sheet holds are named, the others still written.
      std::erase_if(cells, [&](const vorel::StoredCell& c) {
        if (c.row <= kMaxRows && c.column <= kMaxColumns) return false;
        notWritten("the cell at row " + std::to_string(c.row) + ", column " + std::to_string(c.column) +
                   ", beyond the " + std::to_string(kMaxRows) + " rows and " + std::to_string(kMaxColumns) +
                   " columns of a CSV sheet,");
        return true;
      });
      if (cells.empty()) continue;
      std::int32_t lastRow = 0, lastColumn = 0;
      for (const auto& c : cells) {
        lastRow = std::max(lastRow, c.row);
        lastColumn = std::max(lastColumn, c.column);
      }
      std::ofstream out(name, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error("cannot write " + name.string());
      auto it = cells.begin();
      for (std::int32_t r = 1; r <= lastRow; ++r) {
        std::string line;
        for (std::int32_t c = 1; c <= lastColumn; ++c) {
          if (c > 1) line += ',';
          if (it != cells.end() && it->row == r && it->column == c) line += csvValue((it++)->value);
        }
        line += "\r\n";
        out << line;
      }
      // Closing flushes the last bytes, so the check after it also catches a disk that filled up.
      out.close();
      if (!out) throw std::runtime_error("cannot write " + name.string());
      if (it != cells.end()) throw std::logic_error(name.string() + ": cells out of order");
      ++written;
    }
  }
  if (leftOut > 0)
    throw std::runtime_error(std::to_string(written) + " sheet" + (written == 1 ? "" : "s") +
                             " exported, but " + std::to_string(leftOut) + " cell" +
                             (leftOut == 1 ? "" : "s") + " could not be written (named above)");
  return written;
}

int importSheets(vorel::StoreWriter& store, const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().extension() == ".csv") files.push_back(entry.path());
  // Directory order is unspecified; sorting fixes the order of the claims and which error comes
  // first.
  std::sort(files.begin(), files.end());
  int read = 0;
  store.transaction([&] {
    for (const auto& file : files) {
      // The file name without .csv is the sheet part of an item address: press_1t.csv is parsed as
      // press_1t!A1.
      const auto name = vorel::parseItem(file.stem().string() + "!A1");
      if (!name) {
        std::cerr << "trendrecorder: " << file.filename().string() << " does not name a sheet; skipped\n";
        continue;
      }
      std::ifstream in(file, std::ios::binary);
      if (!in) throw std::runtime_error("cannot read " + file.string());
      const std::string fileName = file.filename().string();
      // A server is claimed per network; a file's claim covers all of them.
      if (std::string why; !store.claimNetwork(name->network, why)) throw std::runtime_error(why);
      const std::int64_t id = store.workbook(name->network, name->number);
      // The file replaces the sheet: cells it leaves empty are gone afterwards, not kept from
      // before.
      store.clearSheet(id, name->sheet);
      // Cells go to the store as they are read: the transaction, not memory, holds the sheet.
      readCsv(in, fileName, [&](const CsvPlace& place, CsvField& field) {
        vorel::StoredValue value;
        try {
          value = storedFromField(field);
        } catch (const std::invalid_argument& e) {
          throw std::runtime_error(csvPlaceText(fileName, place) + ": " + e.what());
        }
        if (!std::holds_alternative<std::monostate>(value))
          store.setStored(id, name->sheet, place.row, place.column, value);
      });
      ++read;
    }
  });
  return read;
}

}  // namespace trendrecorder
