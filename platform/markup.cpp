/*
 * Wraps a pugixml document behind a cursor of two nodes: the current top-level element and its
 * current child. SetDoc clears both, and its parsed flag gates every find. FindElem sets the
 * element and resets the child; each FindChildElem then moves on from the last child found.
 */
#include "platform/markup.h"

#include <pugixml.hpp>

namespace platform {

struct CMarkup::Document {
  pugi::xml_document xml;
  pugi::xml_node element;
  pugi::xml_node child;
  bool parsed = false;
};

CMarkup::CMarkup() : document_(std::make_unique<Document>()) {}
CMarkup::~CMarkup() = default;

bool CMarkup::SetDoc(const std::string& text) {
  document_->element = {};
  document_->child = {};
  document_->parsed = static_cast<bool>(document_->xml.load_buffer(text.data(), text.size()));
  return document_->parsed;
}

bool CMarkup::FindElem(const std::string& name) {
  if (!document_->parsed) return false;
  for (pugi::xml_node node = document_->xml.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element && (name.empty() || name == node.name())) {
      document_->element = node;
      document_->child = {};
      return true;
    }
  }
  return false;
}

bool CMarkup::FindChildElem(const std::string& name) {
  if (!document_->element) return false;
  // Starts after the last child found, so repeated calls step: in <l><a/><b/><a/></l>,
  // FindChildElem("a") twice finds the first child, then the third.
  pugi::xml_node node = document_->child ? document_->child.next_sibling() : document_->element.first_child();
  for (; node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element && (name.empty() || name == node.name())) {
      document_->child = node;
      return true;
    }
  }
  return false;
}

std::string CMarkup::GetChildAttrib(const std::string& name) const {
  if (!document_->child) return {};
  return document_->child.attribute(name.c_str()).value();
}

}  // namespace platform
