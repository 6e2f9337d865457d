#include "platform/toolkit/text_limit.h"

#include <algorithm>
#include <optional>

namespace platform {

namespace {

// Where `after` differs from `before`: the text before the change, and the
// text after it, which the cursor (just past the inserted text) pins down.
struct Change {
  int keptFront = 0;
  int keptBack = 0;
};

Change FindChange(const QString& before, const QString& after, int cursor) {
  const int afterSize = static_cast<int>(after.size());
  const int beforeSize = static_cast<int>(before.size());
  cursor = std::clamp(cursor, 0, afterSize);
  int back = afterSize - cursor;
  // A cursor that does not sit behind the insertion (a caller's own text):
  // the longest common end instead.
  if (back > beforeSize || QStringView(after).right(back) != QStringView(before).right(back)) {
    back = 0;
    while (back < std::min(afterSize, beforeSize) &&
           after[afterSize - 1 - back] == before[beforeSize - 1 - back]) {
      ++back;
    }
  }
  int front = 0;
  const int frontMost = std::min(afterSize - back, beforeSize - back);
  while (front < frontMost && after[front] == before[front]) ++front;
  return {front, back};
}

// The end of the whole character that starts at `at`.
int NextCharacter(const QString& text, int at) {
  const bool pair = at + 1 < text.size() && text[at].isHighSurrogate() &&
                    text[at + 1].isLowSurrogate();
  return at + (pair ? 2 : 1);
}

}  // namespace

std::size_t LengthOf(const QString& text, TextLength length) {
  if (!length) return static_cast<std::size_t>(text.size());
  const QByteArray utf8 = text.toUtf8();
  return length(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::optional<EditedText> FitToLimit(const QString& before, const QString& after, int cursor,
                                     std::size_t limit, TextLength length) {
  const Change change = FindChange(before, after, cursor);
  int insertedEnd = static_cast<int>(after.size()) - change.keptBack;
  if (insertedEnd <= change.keptFront) return EditedText{after, cursor};
  const QString back = after.right(change.keptBack);
  // Half a character (a paste the edit's own length cut inside a surrogate
  // pair) is no character.
  const bool halfAtEnd = after[insertedEnd - 1].isHighSurrogate() &&
                         (back.isEmpty() || !back[0].isLowSurrogate());
  if (halfAtEnd) --insertedEnd;
  if (!halfAtEnd && LengthOf(after, length) <= limit) return EditedText{after, cursor};
  const QString front = after.left(change.keptFront);
  // As much of the inserted text as fits, a whole character at a time.
  int fits = change.keptFront;
  for (int next = NextCharacter(after, fits); next <= insertedEnd;
       next = NextCharacter(after, next)) {
    const QString candidate =
        front + after.mid(change.keptFront, next - change.keptFront) + back;
    if (LengthOf(candidate, length) > limit) break;
    fits = next;
    if (next == insertedEnd) break;
  }
  if (fits == change.keptFront) return std::nullopt;
  return EditedText{front + after.mid(change.keptFront, fits - change.keptFront) + back,
                    fits};
}

}  // namespace platform
