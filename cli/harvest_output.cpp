/*
 * Prints harvested rows on standard output, as tab-separated lines or as one JSON array. Both
 * printers walk the sources in the order given and pass each text field through TerminalText
 * first, so a page's own text cannot add a column or a line.
 */
#include "cli/harvest_output.h"

#include <iostream>
#include <string>

#include "cli/output_format.h"

namespace harvester {

void PrintTsv(const std::vector<SourceRows>& results, bool withSource) {
  // Lines are gathered and written a block at a time: a large list is many short writes.
  constexpr std::size_t kBlock = 64 * 1024;
  std::string block;
  // The slack above the flush size takes the row that crosses it, so the string seldom has to
  // grow.
  block.reserve(kBlock + 4096);
  for (const auto& result : results) {
    for (const MarkedRow& marked : result.rows) {
      const HarvestedRow& row = marked.row;
      if (withSource) block += std::to_string(result.position) + '\t';
      block += std::to_string(row.number) + '\t';
      block += TerminalText(row.title) + '\t';
      block += TerminalText(row.date) + '\t';
      block += TerminalText(row.link) + '\n';
      if (block.size() >= kBlock) {
        std::cout.write(block.data(), static_cast<std::streamsize>(block.size()));
        block.clear();
      }
    }
  }
  // The rest below one block; without this a short list would print nothing.
  std::cout.write(block.data(), static_cast<std::streamsize>(block.size()));
}

void PrintJson(const std::vector<SourceRows>& results, bool withSource) {
  // Doubles as the "no row yet" flag: while it still starts with a newline the array is empty and
  // closes as "[]" on one line.
  const char* separator = "\n  ";
  std::cout << '[';
  for (const auto& result : results) {
    for (const auto& [row, isNew, firstSeen] : result.rows) {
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
