// The order of the model list: names sorted the Russian way, so that "Ёлка" stands among the words with "Е".
#pragma once

class QString;

namespace vorlan::viewer {

// Russian collation without regard to case; names it cannot tell apart are ordered by their exact text, so the
// order never depends on the order of insertion.
bool NameOrderLess(const QString& a, const QString& b);

}  // namespace vorlan::viewer
