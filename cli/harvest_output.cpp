#include "cli/harvest_output.h"

#include <iostream>

#include "cli/output_format.h"

namespace harvester {

void PrintTsv(const std::vector<SourceRows>& results, bool withSource) {
  for (const auto& result : results) {
    for (const auto& row : result.rows) {
      if (withSource) std::cout << result.position << '\t';
      std::cout << TerminalField(row[0]) << '\t' << TerminalField(row[1]) << '\t'
                << TerminalField(row[2]) << '\t' << TerminalField(row[3]) << '\n';
    }
  }
}

void PrintJson(const std::vector<SourceRows>& results, bool withSource) {
  const char* separator = "\n  ";
  std::cout << '[';
  for (const auto& result : results) {
    for (const auto& row : result.rows) {
      std::cout << separator << '{';
      if (withSource) std::cout << "\"source\": " << result.position << ", ";
      std::cout << "\"n\": " << TerminalField(row[0])
                << ", \"title\": " << JsonString(TerminalField(row[1]))
                << ", \"date\": " << JsonString(TerminalField(row[2]))
                << ", \"link\": " << JsonString(TerminalField(row[3])) << '}';
      separator = ",\n  ";
    }
  }
  std::cout << (separator[0] == '\n' ? "]\n" : "\n]\n");
}

}  // namespace harvester
