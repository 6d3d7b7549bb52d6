/*
 * Wraps libxml2's text writer, which fills a memory buffer that Finish copies out. Every libxml2
 * result that matters goes through Check, and the first failure sets failed_ for good: later calls
 * then do nothing and Finish returns an empty string, so callers need to test only the final
 * result.
 */
#include "feeds/xml_writer.h"

#include <libxml/parser.h>
#include <libxml/xmlwriter.h>

#include "feeds/xml_text.h"

namespace harvester {
namespace {

// libxml2 sets up its global state on first use, which is not safe when two threads are first
// at once (two feeds written together); this runs it once, before any writer.
void InitialiseLibxml2Once() {
  static const bool initialised = [] {
    xmlInitParser();
    return true;
  }();
  (void)initialised;
}

// The pointer is valid only while text lives, so a temporary must be passed within the same full
// expression as the call that reads it. A zero byte would end the text early; XmlSafeText drops
// those.
const xmlChar* Chars(const std::string& text) {
  return reinterpret_cast<const xmlChar*>(text.c_str());
}

}  // namespace

void XmlWriter::BufferDeleter::operator()(_xmlBuffer* buffer) const {
  xmlBufferFree(buffer);
}

void XmlWriter::WriterDeleter::operator()(_xmlTextWriter* writer) const {
  xmlFreeTextWriter(writer);
}

XmlWriter::XmlWriter(bool withDeclaration, std::string_view doctypeName) {
  InitialiseLibxml2Once();
  buffer_.reset(xmlBufferCreate());
  // The writer keeps using this buffer, so buffer_ must outlive writer_.
  if (buffer_) writer_.reset(xmlNewTextWriterMemory(buffer_.get(), 0));
  if (!writer_) {
    failed_ = true;
    return;
  }
  Check(xmlTextWriterSetIndent(writer_.get(), 1));
  Check(xmlTextWriterSetIndentString(writer_.get(), Chars("  ")));
  if (withDeclaration) {
    Check(xmlTextWriterStartDocument(writer_.get(), "1.0", "UTF-8", nullptr));
  } else if (!doctypeName.empty()) {
    Check(xmlTextWriterWriteDTD(writer_.get(), Chars(std::string(doctypeName)), nullptr, nullptr,
                                nullptr));
  }
}

// Members are destroyed in reverse order of declaration, so writer_ goes before the buffer_ it
// writes to.
XmlWriter::~XmlWriter() = default;

void XmlWriter::Check(int result) {
  if (result < 0) failed_ = true;
}

void XmlWriter::Start(std::string_view name) {
  if (failed_) return;
  Check(xmlTextWriterStartElement(writer_.get(), Chars(std::string(name))));
}

void XmlWriter::Attribute(std::string_view name, std::string_view value) {
  if (failed_) return;
  Check(xmlTextWriterWriteAttribute(writer_.get(), Chars(std::string(name)),
                                    Chars(XmlSafeText(value))));
}

void XmlWriter::Text(std::string_view text) {
  if (failed_) return;
  Check(xmlTextWriterWriteString(writer_.get(), Chars(XmlSafeText(text))));
}

void XmlWriter::End() {
  if (failed_) return;
  Check(xmlTextWriterEndElement(writer_.get()));
}

void XmlWriter::Element(std::string_view name, std::string_view text) {
  Start(name);
  Text(text);
  End();
}

std::string XmlWriter::Finish() {
  if (failed_) return {};
  Check(xmlTextWriterEndDocument(writer_.get()));
  // Must come before the buffer is read, or the end of the document could be absent. With the
  // writer gone, nothing more can be written.
  writer_.reset();  // flushes into the buffer
  if (failed_) return {};
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_.get())),
                     static_cast<std::size_t>(xmlBufferLength(buffer_.get())));
}

}  // namespace harvester
