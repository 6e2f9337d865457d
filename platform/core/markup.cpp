#include "platform/core/markup.h"

#include <QString>
#include <pugixml.hpp>

namespace platform {

struct CMarkup::Document {
  pugi::xml_document xml;
  bool loaded = false;
  pugi::xml_node element;  // the current element
  pugi::xml_node child;    // its current child; none before the first
  bool childrenDone = false;
};

namespace {

bool NameMatches(const pugi::xml_node& node, std::string_view name) {
  return node.type() == pugi::node_element && (name.empty() || name == node.name());
}

}  // namespace

CMarkup::CMarkup() : doc_(std::make_unique<Document>()) {}

CMarkup::~CMarkup() = default;

bool CMarkup::SetDoc(std::string_view text) {
  doc_ = std::make_unique<Document>();
  // Plain UTF-8 whatever the declaration says: the caller has converted it.
  const pugi::xml_parse_result result = doc_->xml.load_buffer(
      text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  doc_->loaded = result && doc_->xml.document_element();
  return doc_->loaded;
}

bool CMarkup::FindElem(std::string_view name) {
  doc_->element = {};
  doc_->child = {};
  doc_->childrenDone = false;
  if (!doc_->loaded) return false;
  for (pugi::xml_node node = doc_->xml.first_child(); node; node = node.next_sibling()) {
    if (NameMatches(node, name)) {
      doc_->element = node;
      return true;
    }
  }
  return false;
}

bool CMarkup::FindChildElem(std::string_view name) {
  if (!doc_->element || doc_->childrenDone) return false;
  pugi::xml_node node = doc_->child ? doc_->child.next_sibling() : doc_->element.first_child();
  for (; node; node = node.next_sibling()) {
    if (NameMatches(node, name)) {
      doc_->child = node;
      return true;
    }
  }
  // Past the last child: nothing further is found until FindElem starts over.
  doc_->child = {};
  doc_->childrenDone = true;
  return false;
}

std::string CMarkup::GetChildAttrib(std::string_view name) const {
  if (!doc_->child) return {};
  for (pugi::xml_attribute attribute = doc_->child.first_attribute(); attribute;
       attribute = attribute.next_attribute()) {
    // A reference to no character (past U+10FFFF, a surrogate) comes out of
    // the reader as bytes that are no UTF-8; it reads as U+FFFD instead.
    if (name == attribute.name()) return QString::fromUtf8(attribute.value()).toStdString();
  }
  return {};
}

}  // namespace platform
