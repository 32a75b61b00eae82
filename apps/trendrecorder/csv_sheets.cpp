#include "csv_sheets.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "shiftstore/item_grammar.h"

namespace trendrecorder {
namespace {

constexpr std::int32_t kMaxRows = 1048576;
constexpr std::int32_t kMaxColumns = 16384;

bool safeFileName(const std::string& netz) {
  return !netz.empty() && netz != "." && netz != ".." && netz.find('/') == std::string::npos &&
         netz.find('\0') == std::string::npos;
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
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
  }
  if (const auto* t = std::get_if<std::string>(&value)) return quote(*t);
  return {};
}

vorel::StoredValue storedFromField(const CsvField& field) {
  if (field.quoted) return field.text;
  const std::string& s = field.text;
  if (s.empty()) return std::monostate{};
  const char* end = s.data() + s.size();
  const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
  std::int64_t integer = 0;
  auto [ip, iec] = std::from_chars(begin, end, integer);
  if (iec == std::errc() && ip == end) return integer;
  double real = 0;
  auto [rp, rec] = std::from_chars(begin, end, real);
  if (rec == std::errc() && rp == end) return real;
  return s;  // a hand-written file may leave texts unquoted
}

std::vector<CsvRow> parseCsv(const std::string& content, const std::string& fileName) {
  std::vector<CsvRow> rows;
  CsvRow row;
  CsvField field;
  std::size_t i = content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  int line = 1;
  const auto malformed = [&](const char* why) {
    throw std::runtime_error(fileName + ":" + std::to_string(line) + ": " + why);
  };
  const auto endRow = [&] {
    row.push_back(std::move(field));
    field = {};
    if (row.size() > static_cast<std::size_t>(kMaxColumns)) malformed("too many columns");
    rows.push_back(std::move(row));
    row = {};
    if (rows.size() > static_cast<std::size_t>(kMaxRows)) malformed("too many rows");
    ++line;
  };
  bool fieldStarted = false;
  while (i < content.size()) {
    const char c = content[i];
    if (c == '"' && !fieldStarted) {
      // A quoted field runs to the quote that is not doubled.
      field.quoted = true;
      ++i;
      for (;;) {
        if (i >= content.size()) malformed("unterminated quoted field");
        if (content[i] == '"') {
          if (i + 1 < content.size() && content[i + 1] == '"') {
            field.text += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (content[i] == '\n') ++line;
        field.text += content[i++];
      }
      fieldStarted = true;
      if (i < content.size() && content[i] != ',' && content[i] != '\n' && content[i] != '\r')
        malformed("text after a quoted field");
      continue;
    }
    if (c == ',') {
      row.push_back(std::move(field));
      field = {};
      fieldStarted = false;
      ++i;
    } else if (c == '\n' || c == '\r') {
      endRow();
      fieldStarted = false;
      i += (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ? 2 : 1;
    } else {
      if (c == '"') malformed("quote inside an unquoted field");
      field.text += c;
      fieldStarted = true;
      ++i;
    }
  }
  if (fieldStarted || !row.empty()) endRow();
  return rows;
}

int exportSheets(vorel::ShiftStoreReader& store, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  int written = 0;
  std::int64_t leftOut = 0;
  for (const auto& book : store.workbooks()) {
    const std::string sheetName = book.netz + "_" + std::to_string(book.nummer);
    for (char blatt : {'t', 'd'}) {
      std::vector<std::string> unusable;
      auto cells = store.cells(book.id, blatt, unusable);
      const auto name = dir / (sheetName + blatt + ".csv");
      const auto notWritten = [&](const std::string& what) {
        std::cerr << "trendrecorder: " << name.filename().string() << ": " << what << " not written\n";
        ++leftOut;
      };
      if (!safeFileName(book.netz)) {
        if (cells.empty() && unusable.empty()) continue;
        std::cerr << "trendrecorder: network \"" << book.netz << "\" cannot name a file\n";
        leftOut += static_cast<std::int64_t>(cells.size() + unusable.size());
        continue;
      }
      for (const auto& u : unusable) notWritten("the cell at " + u + ", which is no cell of a sheet,");
      // Cells beyond what a CSV sheet holds are named, the others still written.
      std::erase_if(cells, [&](const vorel::StoredCell& c) {
        if (c.zeile <= kMaxRows && c.spalte <= kMaxColumns) return false;
        notWritten("the cell at row " + std::to_string(c.zeile) + ", column " + std::to_string(c.spalte) +
                   ", beyond the " + std::to_string(kMaxRows) + " rows and " + std::to_string(kMaxColumns) +
                   " columns of a CSV sheet,");
        return true;
      });
      if (cells.empty()) continue;
      std::int32_t lastRow = 0, lastColumn = 0;
      for (const auto& c : cells) {
        lastRow = std::max(lastRow, c.zeile);
        lastColumn = std::max(lastColumn, c.spalte);
      }
      std::ofstream out(name, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error("cannot write " + name.string());
      auto it = cells.begin();
      for (std::int32_t r = 1; r <= lastRow; ++r) {
        std::string line;
        for (std::int32_t c = 1; c <= lastColumn; ++c) {
          if (c > 1) line += ',';
          if (it != cells.end() && it->zeile == r && it->spalte == c) line += csvValue((it++)->wert);
        }
        line += "\r\n";
        out << line;
      }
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

int importSheets(vorel::ShiftStoreWriter& store, const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().extension() == ".csv") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  int read = 0;
  store.transaction([&] {
    for (const auto& file : files) {
      const auto name = vorel::parseItem(file.stem().string() + "!A1");
      if (!name) {
        std::cerr << "trendrecorder: " << file.filename().string() << " does not name a sheet; skipped\n";
        continue;
      }
      std::ifstream in(file, std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      if (!in) throw std::runtime_error("cannot read " + file.string());
      const auto rows = parseCsv(content.str(), file.filename().string());
      const std::int64_t id = store.workbook(name->netz, name->nummer);
      store.clearSheet(id, name->blatt);
      for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
          store.setStored(id, name->blatt, static_cast<std::int32_t>(r + 1), static_cast<std::int32_t>(c + 1),
                          storedFromField(rows[r][c]));
      ++read;
    }
  });
  return read;
}

}  // namespace trendrecorder
