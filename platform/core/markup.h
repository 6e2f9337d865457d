// The XML document class: the four operations the program reads XML with
// (the service's address list, the voice-channel list). Text goes in and
// comes out as UTF-8; entity references in attribute values are resolved,
// unknown ones are left as written. No DTD is read, so no entity of the
// document can reach outside it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class CMarkup {
 public:
  CMarkup();
  ~CMarkup();
  CMarkup(const CMarkup&) = delete;
  CMarkup& operator=(const CMarkup&) = delete;

  // Parses the text; false when it is not well-formed or has no element.
  // Either way the positions start again from the top.
  bool SetDoc(std::string_view text);
  // Makes the first top-level element current (of this name, or of any name
  // when empty); false when there is none.
  bool FindElem(std::string_view name = {});
  // Makes the next child element of the current element with this name (any
  // name when empty) the current child; false when no further one follows.
  bool FindChildElem(std::string_view name = {});
  // An attribute of the current child element; empty when it or the child
  // is missing.
  std::string GetChildAttrib(std::string_view name) const;

 private:
  struct Document;
  std::unique_ptr<Document> doc_;
};

}  // namespace platform
