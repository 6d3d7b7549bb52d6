#include "cli/harvest_output.h"

#include <iostream>

#include "cli/output_format.h"

namespace harvester {

void PrintTsv(const std::vector<SourceRows>& results, bool withSource) {
  for (const auto& result : results) {
    for (const auto& row : result.rows) {
      if (withSource) std::cout << result.position << '\t';
      std::cout << row.number << '\t' << TerminalText(row.title) << '\t' << TerminalText(row.date)
                << '\t' << TerminalText(row.link) << '\n';
    }
  }
}

void PrintJson(const std::vector<SourceRows>& results, bool withSource) {
  const char* separator = "\n  ";
  std::cout << '[';
  for (const auto& result : results) {
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
      const HarvestedRow& row = result.rows[i];
      const bool isNew = i < result.isNew.size() && result.isNew[i];
      std::cout << separator << '{';
      if (withSource) std::cout << "\"source\": " << result.position << ", ";
      std::cout << "\"n\": " << row.number << ", \"title\": " << JsonString(TerminalText(row.title))
                << ", \"date\": " << JsonString(TerminalText(row.date))
                << ", \"link\": " << JsonString(TerminalText(row.link))
                << ", \"new\": " << (isNew ? "true" : "false") << '}';
      separator = ",\n  ";
    }
  }
  std::cout << (separator[0] == '\n' ? "]\n" : "\n]\n");
}

}  // namespace harvester
