#include "base/text.h"

#include <cpuid.h>
#include <emmintrin.h>
#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace qvn {

const char* NextNonPrintable(const char* p, const char* end) {
  constexpr uint32_t kOnes = 0x01010101u, kHighs = 0x80808080u;
  while (end - p >= 4) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    // Some byte below 0x20, or some byte above 0x7E: each test is exact for
    // whether the word holds such a byte, not for which one it is.
    const uint32_t below = (w - 0x20 * kOnes) & ~w & kHighs;
    const uint32_t above = ((w + kOnes) | w) & kHighs;
    if (below | above) break;
    p += 4;
  }
  while (p < end && static_cast<unsigned char>(*p - 0x20) <= 0x7E - 0x20) ++p;
  return p;
}

// Only this function is compiled for SSE2, so that the tool still runs on
// a processor without it, where it is never called.
__attribute__((target("sse2"))) const char* NextNonPrintableBySse2(const char* p, const char* end) {
  const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Compared as signed bytes, those from 0x80 up are below 0x20 as well.
    const int found =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(bytes, space), _mm_cmpeq_epi8(bytes, del)));
    if (found) return p + __builtin_ctz(static_cast<unsigned>(found));
    p += 16;
  }
  return NextNonPrintable(p, end);
}

namespace {
bool HasSse2() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE2);
}
}  // namespace

NonPrintableFinder FastestNonPrintableFinder() {
  return HasSse2() ? NextNonPrintableBySse2 : NextNonPrintable;
}

namespace {

bool IsPlain(std::string_view s) {
  return NextNonPrintable(s.data(), s.data() + s.size()) == s.data() + s.size();
}

// ASCII letters to upper case; every other byte as it is.
unsigned char FoldAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }

bool IsLineEndByte(char c) { return c == '\r' || c == '\n'; }

}  // namespace

const char* NextLineEvent(const char* begin, const char* p, const char* end, unsigned events,
                          char first) {
  const unsigned char want = FoldAscii(static_cast<unsigned char>(first));
  for (; p < end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c <= 0x7E) {
      if ((events & kLineStartEvent) && FoldAscii(c) == want &&
          (p == begin || IsLineEndByte(p[-1])))
        return p;
    } else if (c == '\r') {
      if ((events & kLineEndEvent) ||
          ((events & kLooseLineEndEvent) && (p + 1 == end || p[1] != '\n')))
        return p;
    } else if (c == '\n') {
      if ((events & (kLineEndEvent | kLooseLineEndEvent)) && (p == begin || p[-1] != '\r'))
        return p;
    } else if (c == '\0' || (events & kOtherControlEvent)) {
      return p;
    }
  }
  return end;
}

namespace {

// Each of the sixteen bytes of a row is judged with the byte before it,
// loaded as a second row: whether an LF follows a CR and whether a byte
// starts a line are then one comparison each. Where a line's first byte is
// wanted, an ASCII letter matches with 0x20 set on both sides, anything
// else as it is. Only the walks that the help text makes are made so; the
// events are known when it is compiled, so that each computes what it
// needs alone.
template <unsigned kEvents>
__attribute__((target("sse2"))) const char* LineEventsBySse2(const char* begin,
                                                             const char* const start,
                                                             const char* end, char first) {
  constexpr bool kEnds = (kEvents & kLineEndEvent) != 0;
  // Every CR and every lone LF already stops a walk for the line ends.
  constexpr bool kLoose = (kEvents & kLooseLineEndEvent) != 0 && !kEnds;
  constexpr bool kOther = (kEvents & kOtherControlEvent) != 0;
  constexpr bool kStarts = (kEvents & kLineStartEvent) != 0;
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  const char lower = static_cast<char>(first | 0x20);
  const bool letter = lower >= 'a' && lower <= 'z';
  const __m128i fold = _mm_set1_epi8(letter ? 0x20 : 0);
  const __m128i wanted = _mm_set1_epi8(letter ? lower : first);
  const char* p = start;
  // Where a line starts at the first row (at the text's start, or past a
  // lone CR), the byte before it counts as an LF, which says just that.
  const bool fresh = end - p >= 16 && (p == begin || (p[-1] == '\r' && *p != '\n'));
  for (bool first_row = true; end - p >= 16; p += 16, first_row = false) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i before = first_row && fresh
                               ? _mm_or_si128(_mm_slli_si128(bytes, 1), _mm_cvtsi32_si128('\n'))
                               : _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
    const __m128i is_lf = _mm_cmpeq_epi8(bytes, lf);
    __m128i found;
    if (kOther) {
      // Bytes outside 0x20 to 0x7E, a NUL among them: one more, compared
      // as signed bytes, are below 0x21.
      const __m128i control =
          _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(0x21));
      found = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), is_lf), control);
    } else {
      found = _mm_cmpeq_epi8(bytes, _mm_setzero_si128());
    }
    const __m128i after_cr = _mm_cmpeq_epi8(before, cr);
    if (kEnds)
      found = _mm_or_si128(
          found, _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_andnot_si128(after_cr, is_lf)));
    // An LF without a CR before it, or a CR without an LF after it, which
    // shows one byte past the CR.
    if (kLoose) found = _mm_or_si128(found, _mm_xor_si128(is_lf, after_cr));
    if (kStarts) {
      // With the loose line ends looked for, a lone CR stops the walk
      // before the line after it starts.
      __m128i starts = _mm_cmpeq_epi8(before, lf);
      if (!kLoose) starts = _mm_or_si128(starts, after_cr);
      found = _mm_or_si128(
          found, _mm_and_si128(starts, _mm_cmpeq_epi8(_mm_or_si128(bytes, fold), wanted)));
    }
    const int mask = _mm_movemask_epi8(found);
    if (mask) {
      const char* at = p + __builtin_ctz(static_cast<unsigned>(mask));
      if (kLoose && at > start && at[-1] == '\r' && *at != '\n') --at;
      return at;
    }
  }
  if (kLoose && p > start && p[-1] == '\r' && (p == end || *p != '\n')) return p - 1;
  return NextLineEvent(begin, p, end, kEvents, first);
}

}  // namespace

const char* NextLineEventBySse2(const char* begin, const char* p, const char* end, unsigned events,
                                char first) {
  switch (events) {
    case 0:
      return LineEventsBySse2<0>(begin, p, end, first);
    case kLineEndEvent:
      return LineEventsBySse2<kLineEndEvent>(begin, p, end, first);
    case kLooseLineEndEvent:
      return LineEventsBySse2<kLooseLineEndEvent>(begin, p, end, first);
    case kOtherControlEvent | kLineStartEvent:
      return LineEventsBySse2<kOtherControlEvent | kLineStartEvent>(begin, p, end, first);
    case kOtherControlEvent | kLineStartEvent | kLooseLineEndEvent:
      return LineEventsBySse2<kOtherControlEvent | kLineStartEvent | kLooseLineEndEvent>(
          begin, p, end, first);
    default:
      return NextLineEvent(begin, p, end, events, first);
  }
}

namespace {

// The same thirty-two bytes a row, for the two walks that pass over whole
// files: for the line, and for what follows it (the NUL, the loose line
// ends). The row before the first, where a line starts at it, is made in
// a buffer; the rest of a walk, under thirty-two bytes, goes to SSE2.
template <unsigned kEvents>
__attribute__((target("avx2"))) const char* LineEventsByAvx2(const char* begin,
                                                             const char* const start,
                                                             const char* end, char first) {
  constexpr bool kLoose = (kEvents & kLooseLineEndEvent) != 0;
  constexpr bool kOther = (kEvents & kOtherControlEvent) != 0;
  constexpr bool kStarts = (kEvents & kLineStartEvent) != 0;
  static_assert((kEvents & kLineEndEvent) == 0, "the line ends are walked with SSE2");
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  const char lower = static_cast<char>(first | 0x20);
  const bool letter = lower >= 'a' && lower <= 'z';
  const __m256i fold = _mm256_set1_epi8(letter ? 0x20 : 0);
  const __m256i wanted = _mm256_set1_epi8(letter ? lower : first);
  const char* p = start;
  const bool fresh = end - p >= 32 && (p == begin || (p[-1] == '\r' && *p != '\n'));
  for (bool first_row = true; end - p >= 32; p += 32, first_row = false) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i before;
    if (first_row && fresh) {
      char row[32];
      row[0] = '\n';
      for (int i = 1; i < 32; ++i) row[i] = p[i - 1];
      before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
    } else {
      before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    }
    const __m256i is_lf = _mm256_cmpeq_epi8(bytes, lf);
    __m256i found;
    if (kOther) {
      const __m256i control =
          _mm256_cmpgt_epi8(_mm256_set1_epi8(0x21), _mm256_add_epi8(bytes, _mm256_set1_epi8(1)));
      found = _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, cr), is_lf), control);
    } else {
      found = _mm256_cmpeq_epi8(bytes, _mm256_setzero_si256());
    }
    const __m256i after_cr = _mm256_cmpeq_epi8(before, cr);
    if (kLoose) found = _mm256_or_si256(found, _mm256_xor_si256(is_lf, after_cr));
    if (kStarts) {
      __m256i starts = _mm256_cmpeq_epi8(before, lf);
      if (!kLoose) starts = _mm256_or_si256(starts, after_cr);
      found = _mm256_or_si256(
          found, _mm256_and_si256(starts, _mm256_cmpeq_epi8(_mm256_or_si256(bytes, fold), wanted)));
    }
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(found));
    if (mask) {
      const char* at = p + __builtin_ctz(mask);
      if (kLoose && at > start && at[-1] == '\r' && *at != '\n') --at;
      return at;
    }
  }
  if (kLoose && p > start && p[-1] == '\r' && (p == end || *p != '\n')) return p - 1;
  return LineEventsBySse2<kEvents>(begin, p, end, first);
}

// AVX2 on the processor, and its registers saved by the system (XGETBV),
// as Windows does from 7 SP1 on; before it the walks keep to SSE2.
bool HasAvx2() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE) || !(ecx & bit_AVX))
    return false;
  unsigned saved = 0, high = 0;
  __asm__("xgetbv" : "=a"(saved), "=d"(high) : "c"(0));
  return (saved & 6) == 6 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_AVX2);
}

}  // namespace

bool CanWalkByAvx2() { return HasAvx2(); }

const char* NextLineEventByAvx2(const char* begin, const char* p, const char* end, unsigned events,
                                char first) {
  switch (events) {
    case kLooseLineEndEvent:
      return LineEventsByAvx2<kLooseLineEndEvent>(begin, p, end, first);
    case kOtherControlEvent | kLineStartEvent | kLooseLineEndEvent:
      return LineEventsByAvx2<kOtherControlEvent | kLineStartEvent | kLooseLineEndEvent>(
          begin, p, end, first);
    default:
      return NextLineEventBySse2(begin, p, end, events, first);
  }
}

LineEventFinder FastestLineEventFinder() {
  return HasAvx2() ? NextLineEventByAvx2 : HasSse2() ? NextLineEventBySse2 : NextLineEvent;
}

size_t Pos(const std::string& sub, const std::string& s) {
  if (sub.empty()) return 0;
  size_t at = s.find(sub);
  return at == std::string::npos ? 0 : at + 1;
}

size_t LastCharIndex(Locale& locale, const std::string& s, char c) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == c)
      last = i;
    else if (locale.IsLeadByte(s[i]))
      ++i;  // a second byte that happens to equal c is not c
  }
  return last;
}

bool IsCharStart(Locale& locale, const std::string& s, size_t index) {
  size_t i = 0;
  while (i < index && i < s.size()) i += locale.IsLeadByte(s[i]) ? 2 : 1;
  return i == index || index >= s.size();
}

std::string Format(const std::string& pattern, std::initializer_list<std::string> args) {
  std::string result;
  auto arg = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && arg != args.end()) {
      result += *arg++;
      ++i;
    } else {
      result += pattern[i];
    }
  }
  return result;
}

CaseBlindShortcut::CaseBlindShortcut(std::string_view text) : text_(text), plain_(IsPlain(text)) {}

CaseBlindShortcut::Answer CaseBlindShortcut::Compare(std::string_view other) const {
  const size_t size = other.size();
  if (size == text_.size() && std::memcmp(other.data(), text_.data(), size) == 0) return kEqual;
  if (!plain_ || !IsPlain(other)) return kAskLocale;
  return ComparePrintable(other);
}

CaseBlindShortcut::Answer CaseBlindShortcut::ComparePrintable(std::string_view other) const {
  if (!plain_) return other == text_ ? kEqual : kAskLocale;
  const size_t size = other.size();
  if (size != text_.size()) return kUnequal;
  if (std::memcmp(other.data(), text_.data(), size) == 0) return kEqual;
  for (size_t i = 0; i < size; ++i) {
    if (FoldAscii(static_cast<unsigned char>(other[i])) !=
        FoldAscii(static_cast<unsigned char>(text_[i])))
      return kUnequal;
  }
  return kAskLocale;
}

}  // namespace qvn
