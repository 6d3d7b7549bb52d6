/*
 * Gets a page's bytes from disk or from the web, and writes such bytes back to disk. LoadPage
 * chooses by the form of its argument, and both ways end in a FetchedPage, so commands can treat
 * them alike.
 */
#include "cli/saved_page.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/output_format.h"
#include "cli/terminal.h"
#include "web/fetch_page.h"
#include "web/link_address.h"

namespace harvester {

std::optional<Text> ReadSavedPage(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // The size is checked before reading, so an oversized file is refused without being loaded.
  if (error || size > kMaxBodyBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // An empty file inserts nothing and sets only the string stream's fail bit; the result is an
  // empty page, not none.
  bytes << in.rdbuf();
  return bytes.str();
}

std::optional<FetchedPage> LoadPage(const std::string& pageOrUrl) {
  if (!IsHttpAddress(pageOrUrl)) {
    std::optional<Text> bytes = ReadSavedPage(pageOrUrl);
    if (!bytes) {
      std::cerr << "activity-harvester-cli: cannot read the page \"" << TerminalText(pageOrUrl)
                << "\"\n";
      return std::nullopt;
    }
    FetchedPage page;
    page.body = std::move(*bytes);
    return page;
  }
  const bool progress = StandardErrorIsTerminal();
  if (progress) {
    std::fprintf(stderr, "Downloading %s ...", TerminalText(pageOrUrl).c_str());
    std::fflush(stderr);
  }
  FetchedPage page = FetchListingPage(pageOrUrl);
  if (progress) {
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
  }
  // Falls back to the address asked for, after a failed request too.
  if (page.finalUrl.empty()) page.finalUrl = pageOrUrl;
  return page;
}

bool SavePage(const std::string& path, const Text& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a full disk shows in the stream's state before it is tested.
  out.close();
  if (out) return true;
  std::cerr << "activity-harvester-cli: cannot save the page to \"" << TerminalText(path) << "\"\n";
  return false;
}

}  // namespace harvester
