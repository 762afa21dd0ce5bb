#include "storage/stream.h"

namespace qel {

PathList::~PathList() { Clear(); }

void PathList::Clear() {
  // Unlinked one node at a time: a long listing must not recurse node by node.
  std::unique_ptr<Node> node = std::move(head_);
  while (node) node = std::move(node->next);
  tail_ = nullptr;
}

void PathList::Append(std::u16string_view text) {
  auto node = std::make_unique<Node>();
  node->text.assign(text);
  Node* added = node.get();
  if (tail_) {
    tail_->next = std::move(node);
  } else {
    head_ = std::move(node);
  }
  tail_ = added;
}

RefPtr<Stream>& OpenForReading(FileSystem& file_system, RefPtr<Stream>& out,
                               const std::u16string& name) {
  return file_system.Open(out, FileOpenRequest(name, kOpenExisting, kAccessRead));
}

}  // namespace qel
