// The XML document class the program reads its lists with: set the text,
// find the top-level element, step through its child elements by name and
// read an attribute of the current child.
#pragma once

#include <memory>
#include <string>

namespace platform {

class CMarkup {
 public:
  CMarkup();
  ~CMarkup();
  CMarkup(const CMarkup&) = delete;
  CMarkup& operator=(const CMarkup&) = delete;

  // Parses the text as XML 1.0; false when it is not well formed.
  bool SetDoc(const std::string& text);
  // The top-level element, or the first one named so; children are walked
  // from its start.
  bool FindElem(const std::string& name = {});
  // The next child of the current element (named so, when a name is given).
  bool FindChildElem(const std::string& name = {});
  // An attribute of the current child; empty when it has none.
  std::string GetChildAttrib(const std::string& name) const;

 private:
  struct Document;
  std::unique_ptr<Document> document_;
};

}  // namespace platform
