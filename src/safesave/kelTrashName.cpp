// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelTrashName.h"

#include <QFile>
#include <QRandomGenerator>

namespace quadrel {
namespace {

// A longer "extension" is part of the name: keeping it whole could leave no room for the stem.
constexpr qsizetype MaxExtensionBytes = 32;
constexpr std::uint64_t CountedAttempts = 100;

qsizetype BytesOf(const QString &Text) {
  return QFile::encodeName(Text).size();
}

// The longest start of Text that takes at most Bytes bytes, not splitting a character.
QString CutTo(const QString &Text, qsizetype Bytes) {
  QString Cut;
  for (qsizetype I = 0; I < Text.size();) {
    const qsizetype Length = Text.at(I).isHighSurrogate() && I + 1 < Text.size() ? 2 : 1;
    const QString Next = Text.mid(I, Length);
    if (BytesOf(Cut) + BytesOf(Next) > Bytes) {
      break;
    }
    Cut += Next;
    I += Length;
  }
  return Cut;
}

} // namespace

QString TrashEntryName(const QString &Name, std::uint64_t Attempt, int MaxBytes) {
  const qsizetype Dot = Name.lastIndexOf(u'.');
  const bool HasExtension = Dot > 0 && BytesOf(Name.mid(Dot)) <= MaxExtensionBytes;
  const QString Stem = HasExtension ? Name.left(Dot) : Name;
  const QString Tail = (Attempt > 1 ? QStringLiteral(".%1").arg(Attempt) : QString()) +
                       (HasExtension ? Name.mid(Dot) : QString());
  return CutTo(Stem, MaxBytes - BytesOf(Tail)) + Tail;
}

std::uint64_t NextTrashAttempt(std::uint64_t Attempt) {
  if (Attempt < CountedAttempts) {
    return Attempt + 1;
  }
  return CountedAttempts + 1 + QRandomGenerator::global()->bounded(std::uint32_t{0xffffffffu});
}

} // namespace quadrel
