// A help file as the help screen reads it: any bytes must be cut into topics
// (or refused) without reading outside the buffer, and every topic must hold
// only units of the file (the About topic's version digits aside).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "screens/help_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string units = qel::HelpTextUnits(data, size);
  qel::HelpTopicList topics;
  qel::ParseHelpText(units, 10, 6, topics);
  size_t total = 0;
  for (const qel::RefPtr<qel::HelpTopic>& topic : topics) {
    if (!topic) std::abort();
    total += topic->id.size() + topic->title.size();
    if (topic->id != qel::kAboutTopicId) total += topic->text.size();
    if (topic->scroll != -10) std::abort();
  }
  // Ids, titles and texts are disjoint parts of the file.
  if (total > units.size()) std::abort();
  return 0;
}
