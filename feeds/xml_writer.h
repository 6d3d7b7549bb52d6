#pragma once
// A UTF-8 XML document written through libxml2's text writer, which does the escaping. Texts and
// attribute values pass through XmlSafeText first. A failed libxml2 call makes Finish() empty.

#include <memory>
#include <string>
#include <string_view>

struct _xmlBuffer;
struct _xmlTextWriter;

namespace harvester {

class XmlWriter {
 public:
  // withDeclaration: begins with <?xml version="1.0" encoding="UTF-8"?>; otherwise (an HTML
  // page) with doctypeName's <!DOCTYPE>.
  explicit XmlWriter(bool withDeclaration = true, std::string_view doctypeName = {});
  ~XmlWriter();
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  void Start(std::string_view name);
  void Attribute(std::string_view name, std::string_view value);
  void Text(std::string_view text);
  void End();
  // <name>text</name>
  void Element(std::string_view name, std::string_view text);

  // Closes what is open and returns the document; empty when a libxml2 call failed.
  std::string Finish();

 private:
  void Check(int result);

  struct BufferDeleter {
    void operator()(_xmlBuffer* buffer) const;
  };
  struct WriterDeleter {
    void operator()(_xmlTextWriter* writer) const;
  };
  std::unique_ptr<_xmlBuffer, BufferDeleter> buffer_;
  std::unique_ptr<_xmlTextWriter, WriterDeleter> writer_;
  bool failed_ = false;
};

}  // namespace harvester
