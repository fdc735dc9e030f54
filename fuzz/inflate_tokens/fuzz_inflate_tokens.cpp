// A program of DEFLATE tokens (token_program.h) written as a valid zlib
// stream, inflated by ours into a heap buffer of exactly the output's size
// and compared with the bytes the tokens define; zlib inflates the same
// stream, which checks the stream. Where the program asks, the stream is
// also inflated into a buffer too short for it (it must fail with
// kOutputOverrun after filling exactly that buffer) and into a longer one.
// Buffers are exact-size allocations, so the sanitizers see a write one
// byte past them.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

#include "bit_writer.h"
#include "inflater.h"
#include "token_program.h"

namespace {

using namespace inflate_tokens;

struct Token {
  std::uint16_t length;  // 0: a literal
  std::uint16_t value;   // the literal, or the match's distance
};

struct Block {
  BlockKind kind;
  std::uint8_t shape;
  std::size_t firstToken, endToken;
  std::size_t outputStart, outputEnd;
};

struct Program {
  std::uint8_t flags = 0, sizeByte = 0;
  std::vector<Token> tokens;
  std::vector<Block> blocks;
  Bytes output;  // what the tokens produce
};

class ProgramReader {
 public:
  ProgramReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Appends tokens and their bytes; false once a limit is reached.
bool emit(Program& p, const std::vector<Token>& tokens) {
  for (const Token& t : tokens) {
    if (p.tokens.size() >= kMaxTokens || p.output.size() + (t.length ? t.length : 1) > kMaxOutput)
      return false;
    p.tokens.push_back(t);
    if (t.length == 0) {
      p.output.push_back(std::uint8_t(t.value));
    } else {
      for (unsigned i = 0; i < t.length; ++i) p.output.push_back(p.output[p.output.size() - t.value]);
    }
  }
  return true;
}

void closeBlock(Program& p) {
  Block& b = p.blocks.back();
  b.endToken = p.tokens.size();
  b.outputEnd = p.output.size();
}

void openBlock(Program& p, std::uint8_t kind, std::uint8_t shape) {
  p.blocks.push_back({BlockKind(kind & 3), shape, p.tokens.size(), p.tokens.size(),
                      p.output.size(), p.output.size()});
}

Program parse(const std::uint8_t* data, std::size_t size) {
  ProgramReader r(data, size);
  Program p;
  p.flags = r.next();
  std::uint8_t shape = r.next();
  p.sizeByte = r.next();
  openBlock(p, std::uint8_t(p.flags >> 2), shape);
  std::vector<Token> last;
  bool room = true;
  while (room && r.more()) {
    std::uint8_t op = r.next();
    switch (op & 0xC0) {
      case kLiteralsOp: {
        last.clear();
        for (int n = (op & 0x3F) + 1; n > 0 && r.more(); --n) last.push_back({0, r.next()});
        room = emit(p, last);
        break;
      }
      case kMatchOp: {
        unsigned length = 3u + r.next();
        unsigned distance;
        switch ((op >> 4) & 3) {
          case 0: distance = 1u + (op & 15); break;
          case 1: distance = 1u + r.next(); break;
          case 2: distance = r.next(); distance = 1u + (distance | unsigned(r.next()) << 8); break;
          default: distance = 0; break;
        }
        last.clear();
        std::size_t window = p.output.size() < 32768 ? p.output.size() : 32768;
        if (window == 0) break;
        if (distance == 0)
          distance = (op & 15) < window ? unsigned(window - (op & 15)) : 1;
        else if (distance > window)
          distance = unsigned((distance - 1) % window + 1);
        last.push_back({std::uint16_t(length), std::uint16_t(distance)});
        room = emit(p, last);
        break;
      }
      case kRepeatOp:
        for (int n = (op & 0x3F) + 1; n > 0 && room; --n) room = emit(p, last);
        break;
      default:
        closeBlock(p);
        openBlock(p, op & 3, r.next());
        last.clear();
        break;
    }
  }
  closeBlock(p);
  return p;
}

// The code of each symbol from its length, in canonical order (RFC 1951 3.2.2).
void canonicalCodes(const std::uint8_t* lengths, int count, std::uint16_t* codes) {
  unsigned perLength[16] = {};
  for (int i = 0; i < count; ++i) ++perLength[lengths[i]];
  perLength[0] = 0;
  unsigned next[16] = {};
  unsigned code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + perLength[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int i = 0; i < count; ++i)
    if (lengths[i]) codes[i] = std::uint16_t(next[lengths[i]]++);
}

// Huffman code lengths for the symbols of nonzero weight, at most `limit`
// bits (more where the symbols need them), complete unless one symbol alone
// has a weight (then it gets length 1).
void huffmanLengths(const std::uint64_t* weights, int count, int limit, std::uint8_t* lengths) {
  std::vector<int> used;
  for (int i = 0; i < count; ++i) {
    lengths[i] = 0;
    if (weights[i]) used.push_back(i);
  }
  int m = int(used.size());
  if (m == 0) return;
  if (m == 1) {
    lengths[used[0]] = 1;
    return;
  }
  // Nodes 0..m-1 are the symbols; each merge makes the next node.
  using Item = std::pair<std::uint64_t, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  for (int k = 0; k < m; ++k) queue.push({weights[used[k]], k});
  std::vector<int> parent(std::size_t(2 * m - 1), -1);
  int nodes = m;
  while (queue.size() > 1) {
    Item a = queue.top();
    queue.pop();
    Item b = queue.top();
    queue.pop();
    parent[std::size_t(a.second)] = parent[std::size_t(b.second)] = nodes;
    queue.push({a.first + b.first, nodes++});
  }
  std::vector<int> depth(std::size_t(nodes), 0);
  for (int n = nodes - 2; n >= 0; --n) depth[std::size_t(n)] = depth[std::size_t(parent[std::size_t(n)])] + 1;

  while ((1 << limit) < m) ++limit;
  // The number of codes of each length, deeper ones clamped at the limit.
  // Clamping over-subscribes the code: lengthen the longest codes below the
  // limit until it fits, then shorten the longest codes while they fit, so
  // that the code ends complete.
  unsigned perLength[16] = {};
  for (int k = 0; k < m; ++k) ++perLength[depth[std::size_t(k)] < limit ? depth[std::size_t(k)] : limit];
  const long full = 1L << limit;
  long kraft = 0;  // in units of 2^-limit
  for (int l = 1; l <= limit; ++l) kraft += long(perLength[l]) * (full >> l);
  while (kraft > full) {
    int l = limit - 1;
    while (perLength[l] == 0) --l;
    --perLength[l];
    ++perLength[l + 1];
    kraft -= full >> (l + 1);
  }
  while (kraft < full) {
    int l = limit;
    while (l > 1 && (perLength[l] == 0 || (full >> l) > full - kraft)) --l;
    if (l == 1) break;  // cannot happen for two symbols or more; zlib would say so
    --perLength[l];
    ++perLength[l - 1];
    kraft += full >> l;
  }
  // The shortest lengths to the symbols the tree put highest.
  std::vector<int> order(used.size());
  for (int k = 0; k < m; ++k) order[std::size_t(k)] = k;
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return depth[std::size_t(a)] != depth[std::size_t(b)] ? depth[std::size_t(a)] < depth[std::size_t(b)] : a < b;
  });
  int l = 1;
  for (int k : order) {
    while (perLength[l] == 0) ++l;
    --perLength[l];
    lengths[used[std::size_t(k)]] = std::uint8_t(l);
  }
}

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                             33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

int lengthIndex(unsigned length) {
  int i = 28;
  while (kLengthBase[i] > length) --i;
  return i;
}

int distanceIndex(unsigned distance) {
  int i = 29;
  while (kDistanceBase[i] > distance) --i;
  return i;
}

// The fixed literal/length code has 288 symbols, 286 and 287 unused but
// counted in its canonical order.
struct Codes {
  std::uint8_t literalLengths[288];
  std::uint16_t literalCodes[288];
  std::uint8_t distanceLengths[30];
  std::uint16_t distanceCodes[30];
};

void writeTokens(BitWriter& w, const Program& p, const Block& b, const Codes& c) {
  for (std::size_t t = b.firstToken; t < b.endToken; ++t) {
    const Token& token = p.tokens[t];
    if (token.length == 0) {
      w.code(c.literalCodes[token.value], c.literalLengths[token.value]);
      continue;
    }
    int li = lengthIndex(token.length);
    w.code(c.literalCodes[257 + li], c.literalLengths[257 + li]);
    w.bits(token.length - kLengthBase[li], kLengthExtra[li]);
    int di = distanceIndex(token.value);
    w.code(c.distanceCodes[di], c.distanceLengths[di]);
    w.bits(token.value - kDistanceBase[di], kDistanceExtra[di]);
  }
  w.code(c.literalCodes[256], c.literalLengths[256]);
}

void writeFixed(BitWriter& w, const Program& p, const Block& b, bool final) {
  static const Codes fixed = [] {
    Codes c{};
    for (int i = 0; i < 288; ++i) c.literalLengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    std::memset(c.distanceLengths, 5, sizeof c.distanceLengths);
    canonicalCodes(c.literalLengths, 288, c.literalCodes);
    canonicalCodes(c.distanceLengths, 30, c.distanceCodes);
    return c;
  }();
  w.bits(final, 1);
  w.bits(1, 2);
  writeTokens(w, p, b, fixed);
}

std::uint32_t mix(std::uint32_t a, std::uint32_t b) {
  std::uint32_t x = a * 0x9E3779B1u ^ b * 0x85EBCA77u;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return x;
}

struct LengthSymbol {
  std::uint8_t symbol, extraBits, extra;
};

// The code lengths as code-length symbols, with runs (16, 17, 18) unless
// told not to use them; no run reaches past the end.
std::vector<LengthSymbol> codeLengthSymbols(const std::uint8_t* lengths, int count, bool runs) {
  std::vector<LengthSymbol> out;
  int i = 0;
  while (i < count) {
    std::uint8_t v = lengths[i];
    int run = 1;
    while (runs && i + run < count && lengths[i + run] == v) ++run;
    if (v == 0 && run >= 3) {
      int r = run < 138 ? run : 138;
      if (r >= 11)
        out.push_back({18, 7, std::uint8_t(r - 11)});
      else
        out.push_back({17, 3, std::uint8_t(r - 3)});
      i += r;
    } else if (v != 0 && run >= 4) {
      out.push_back({v, 0, 0});
      ++i;
      for (int r = run - 1; r >= 3;) {
        int k = r < 6 ? r : 6;
        out.push_back({16, 2, std::uint8_t(k - 3)});
        i += k;
        r -= k;
      }
    } else {
      out.push_back({v, 0, 0});
      ++i;
    }
  }
  return out;
}

void writeDynamic(BitWriter& w, const Program& p, const Block& b, bool final) {
  std::uint8_t shape = b.shape;
  int limit = 7 + (shape & 15) % 9;
  if (b.kind == kDynamicLongCodes) {
    shape |= kAllSymbols | kScaledCounts;
    limit = 15;
  }
  std::uint64_t literalWeights[286] = {}, distanceWeights[30] = {};
  for (std::size_t t = b.firstToken; t < b.endToken; ++t) {
    const Token& token = p.tokens[t];
    if (token.length == 0) {
      ++literalWeights[token.value];
    } else {
      ++literalWeights[257 + lengthIndex(token.length)];
      ++distanceWeights[distanceIndex(token.value)];
    }
  }
  ++literalWeights[256];
  if (shape & kAllSymbols) {
    for (auto& x : literalWeights) ++x;
    for (auto& x : distanceWeights) ++x;
  }
  if (shape & kScaledCounts) {
    for (int i = 0; i < 286; ++i) literalWeights[i] <<= mix(std::uint32_t(i), shape) % 25;
    for (int i = 0; i < 30; ++i) distanceWeights[i] <<= mix(std::uint32_t(i + 286), shape) % 25;
  }
  Codes c{};
  huffmanLengths(literalWeights, 286, limit, c.literalLengths);
  huffmanLengths(distanceWeights, 30, limit, c.distanceLengths);
  int literalCount = 286, distanceCount = 30;
  while (literalCount > 257 && c.literalLengths[literalCount - 1] == 0) --literalCount;
  while (distanceCount > 1 && c.distanceLengths[distanceCount - 1] == 0) --distanceCount;
  // No matches: no distance code at all, or a single one of one bit.
  if (distanceCount == 1 && c.distanceLengths[0] == 0 && (shape & kOneDistanceCode))
    c.distanceLengths[0] = 1;
  canonicalCodes(c.literalLengths, 286, c.literalCodes);
  canonicalCodes(c.distanceLengths, 30, c.distanceCodes);

  std::uint8_t all[286 + 30];
  std::memcpy(all, c.literalLengths, std::size_t(literalCount));
  std::memcpy(all + literalCount, c.distanceLengths, std::size_t(distanceCount));
  std::vector<LengthSymbol> symbols =
      codeLengthSymbols(all, literalCount + distanceCount, !(shape & kNoRuns));
  std::uint64_t clWeights[19] = {};
  for (const LengthSymbol& s : symbols) ++clWeights[s.symbol];
  // The code-length code must be complete: give it a second symbol.
  int usedSymbols = 0;
  for (auto x : clWeights) usedSymbols += x != 0;
  if (usedSymbols == 1) ++clWeights[clWeights[0] ? 1 : 0];
  std::uint8_t clLengths[19];
  std::uint16_t clCodes[19] = {};
  huffmanLengths(clWeights, 19, 7, clLengths);
  canonicalCodes(clLengths, 19, clCodes);
  int clCount = 19;
  while (clCount > 4 && clLengths[kCodeLengthOrder[clCount - 1]] == 0) --clCount;

  w.bits(final, 1);
  w.bits(2, 2);
  w.bits(std::uint32_t(literalCount - 257), 5);
  w.bits(std::uint32_t(distanceCount - 1), 5);
  w.bits(std::uint32_t(clCount - 4), 4);
  for (int i = 0; i < clCount; ++i) w.bits(clLengths[kCodeLengthOrder[i]], 3);
  for (const LengthSymbol& s : symbols) {
    w.code(clCodes[s.symbol], clLengths[s.symbol]);
    w.bits(s.extra, s.extraBits);
  }
  writeTokens(w, p, b, c);
}

void writeStored(BitWriter& w, const Program& p, const Block& b, bool final) {
  std::size_t most = b.shape ? std::size_t(b.shape) * 257 : 65535;
  std::size_t at = b.outputStart;
  do {
    std::size_t n = b.outputEnd - at < most ? b.outputEnd - at : most;
    w.bits(final && at + n == b.outputEnd, 1);
    w.bits(0, 2);
    w.alignToByte();
    w.bits(std::uint32_t(n), 16);
    w.bits(std::uint32_t(~n & 0xFFFF), 16);
    for (std::size_t i = 0; i < n; ++i) w.byte(p.output[at + i]);
    at += n;
  } while (at < b.outputEnd);
}

Bytes zlibStreamOf(const Program& p) {
  BitWriter w;
  for (std::size_t i = 0; i < p.blocks.size(); ++i) {
    const Block& b = p.blocks[i];
    bool final = i + 1 == p.blocks.size();
    switch (b.kind) {
      case kStored: writeStored(w, p, b, final); break;
      case kFixed: writeFixed(w, p, b, final); break;
      default: writeDynamic(w, p, b, final); break;
    }
  }
  Bytes stream = w.zlibStream();
  std::uint32_t adler = std::uint32_t(adler32(1, p.output.data(), uInt(p.output.size())));
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(std::uint8_t(adler >> shift));
  return stream;
}

[[noreturn]] void fail(const char* what, std::size_t capacity, std::size_t size) {
  std::fprintf(stderr, "inflate_tokens: %s (buffer %zu bytes, output %zu bytes)\n", what, capacity,
               size);
  std::abort();
}

// Ours into a fresh block of exactly `capacity` bytes: a valid stream must
// decode when it fits and fail with kOutputOverrun, the buffer filled, when
// it does not.
void checkOurs(const std::uint8_t* stream, std::size_t streamSize, const Bytes& expected,
               std::size_t capacity) {
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[capacity]);
  std::size_t written = SIZE_MAX;
  bool ok = png_detail::inflateBuffer(stream, streamSize, out.get(), capacity, &written);
  std::size_t n = expected.size();
  if (capacity >= n) {
    if (!ok) fail("our inflater refused a valid stream", capacity, n);
    if (written != n) fail("our inflater wrote a different count", capacity, n);
  } else {
    if (ok || !png_detail::failures.contains(png_detail::kOutputOverrun))
      fail("a buffer too short did not fail with kOutputOverrun", capacity, n);
    if (written != capacity) fail("a buffer too short was not filled", capacity, n);
  }
  if (written && std::memcmp(out.get(), expected.data(), written) != 0)
    fail("our inflater's bytes differ from the tokens'", capacity, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Program p = parse(data, size);
  const Bytes stream = zlibStreamOf(p);
  const std::size_t n = p.output.size();

  Bytes fromZlib(n + 1);
  uLongf zlibSize = uLongf(fromZlib.size());
  if (uncompress(fromZlib.data(), &zlibSize, stream.data(), uLong(stream.size())) != Z_OK ||
      zlibSize != n || (n && std::memcmp(fromZlib.data(), p.output.data(), n) != 0))
    fail("zlib does not inflate the stream to the tokens' bytes", n, n);

  // The input too in a block of its own size, so that overreads show.
  std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[stream.size()]);
  std::memcpy(input.get(), stream.data(), stream.size());
  checkOurs(input.get(), stream.size(), p.output, n);
  if ((p.flags & kShorterBuffer) && n > 0) {
    std::size_t deficit = 1 + p.sizeByte + 256 * std::size_t(p.flags >> 4);
    checkOurs(input.get(), stream.size(), p.output, deficit < n ? n - deficit : 0);
  }
  if (p.flags & kLongerBuffer) checkOurs(input.get(), stream.size(), p.output, n + 1 + p.sizeByte);
  return 0;
}
