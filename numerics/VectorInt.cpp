/*
 * Copies, scales, combines, reduces and checksums arrays of 16-bit codes given as an address and a
 * count. The element-wise functions mostly pass a small rule to Each or EachOf, which check the
 * arrays and run the loop, while Low16, Clamp16 and ToCode settle how a wider result becomes a
 * code again: by wrapping modulo 65,536 or by stopping at full scale. Sums over codes are gathered
 * in wider integers before they become real numbers. Nothing is remembered between calls.
 */
#include "numerics/VectorInt.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace VectorInt {

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr double kMax16 = 32767.0;
constexpr double kMin16 = -32768.0;

// Sum and Variance add at most this many codes in 32-bit integers before the
// block is carried into the double total: 32,766 x 32,768 cannot overflow.
constexpr std::int32_t kSumBlock = 32766;

// Covers one array and the count; callers test their other pointers themselves.
bool Empty(const void* p, std::int32_t count) { return p == nullptr || count <= 0; }

// Real to 32-bit integer towards zero, defined for every input.
std::int32_t Trunc32(double v) {
  // NaN has to be caught first: it fails the comparison below as well and would come out as the
  // largest integer.
  if (std::isnan(v)) return 0;
  if (!(v < 2147483648.0)) return kInt32Max;
  // The bound is one below the smallest integer because anything above it still truncates into
  // range: -2147483648.5 becomes -2147483648.
  if (!(v > -2147483649.0)) return kInt32Min;
  return static_cast<std::int32_t>(v);
}

// Real to nearest 32-bit integer, halves away from zero.
std::int32_t Round32(double v) { return Trunc32(std::round(v)); }

// Going through unsigned types keeps the low 16 bits, so 40,000 becomes -25,536.
std::int16_t Low16(std::int64_t v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(v)));
}

std::int16_t Clamp16(std::int64_t v) {
  if (v <= -32768) return -32768;
  if (v >= 32767) return 32767;
  return static_cast<std::int16_t>(v);
}

// The real-to-code rule shared by ScaleAndRound and Scale: with saturate,
// values at or beyond full scale are the full-scale code, NaN is 0 and the
// rest are converted; without it the converted value keeps its low 16 bits.
// The limits are selects rather than branches, so that the loops over a
// sweep's samples run as vector code.
template <std::int32_t (*Convert)(double)>
std::int16_t ToCode(double v, bool saturate) {
  if (saturate) {
    // NaN fails both comparisons and falls through to 0. Limiting comes before conversion, and
    // rounding cannot leave the range afterwards: 32766.7 becomes 32767.
    const double limited = v > kMin16 ? (v < kMax16 ? v : kMax16) : (v <= kMin16 ? kMin16 : 0.0);
    return Low16(Convert(limited));
  }
  return Low16(Convert(v));
}

// The 32-bit pattern shifted left by n, or right by -n with zeros entering;
// a shift of 32 or more moves every bit out.
std::uint32_t ShiftBy(std::uint32_t v, std::int64_t n) {
  // C++ leaves a shift by the full width or more undefined, hence the explicit 0. The count is 64
  // bits wide so that Multiply can negate any 32-bit n.
  if (n >= 32 || n <= -32) return 0;
  return n >= 0 ? v << n : v >> -n;
}

std::int64_t BlockSum(const std::int16_t* src, std::int32_t count) {
  std::int64_t total = 0;
  for (std::int32_t start = 0; start < count; start += kSumBlock) {
    // The last block takes what is left: a count of 40,000 is summed as 32,766 and then 7,234
    // codes.
    const std::int32_t end = count - start > kSumBlock ? start + kSumBlock : count;
    std::int32_t block = 0;
    for (std::int32_t i = start; i < end; ++i) block += src[i];
    total += block;
  }
  return total;
}

// dst may be a or b itself, since both inputs at an index are read before that index is written. A
// dst that starts further inside a source would feed results back in as input.
template <typename Op>
void EachOf(const std::int16_t* a, const std::int16_t* b, std::int16_t* dst, std::int32_t count, Op op) {
  if (Empty(a, count) || b == nullptr || dst == nullptr) return;
  for (std::int32_t i = 0; i < count; ++i) dst[i] = op(a[i], b[i]);
}

// The one-source counterpart of EachOf, with the same rule for overlapping arrays when source and
// destination are both codes; Src also admits float and double input.
template <typename Src, typename Op>
void Each(const Src* src, std::int16_t* dst, std::int32_t count, Op op) {
  if (Empty(src, count) || dst == nullptr) return;
  for (std::int32_t i = 0; i < count; ++i) dst[i] = op(src[i]);
}

void CompressInto(const std::int16_t* src, float* dst, std::int32_t count, std::int32_t n,
                  double factor, double offset, bool add) {
  if (Empty(src, count) || dst == nullptr || n <= 0 || count < n) return;
  // Folding 1 / n into the factor makes each output factor x group mean + offset. The group 1, 2,
  // 3, 6 with factor 2 and offset 1 gives 0.5 x 12 + 1 = 7.
  const double perInput = factor / n;
  // An incomplete last group is dropped: 10 codes with n = 4 give 2 outputs, and the last 2 codes
  // are ignored.
  const std::int32_t outputs = count / n;
  for (std::int32_t k = 0; k < outputs; ++k) {
    std::int64_t sum = 0;
    const std::int16_t* group = src + static_cast<std::ptrdiff_t>(k) * n;
    for (std::int32_t i = 0; i < n; ++i) sum += group[i];
    const double value = perInput * static_cast<double>(sum) + offset;
    // When adding, the sum is formed in double and rounded to float once.
    dst[k] = add ? static_cast<float>(dst[k] + value) : static_cast<float>(value);
  }
}

}  // namespace

void Copy(const std::int16_t* src, std::int16_t* dst, std::int32_t count) {
  if (Empty(src, count) || dst == nullptr || src == dst) return;
  // memmove rather than memcpy, so the two ranges may overlap.
  std::memmove(dst, src, static_cast<std::size_t>(count) * sizeof(std::int16_t));
}

void Set(std::int16_t* dst, std::int32_t count, std::int16_t value) {
  if (Empty(dst, count)) return;
  for (std::int32_t i = 0; i < count; ++i) dst[i] = value;
}

void SetSkip(std::int16_t* dst, std::int32_t count, std::int32_t stride, std::int16_t value) {
  if (Empty(dst, count)) return;
  // The index is widened before multiplying, so a large count times stride does not overflow
  // 32-bit arithmetic. A negative stride walks down from dst, and 0 writes the same element each
  // time.
  for (std::int32_t k = 0; k < count; ++k) dst[static_cast<std::ptrdiff_t>(k) * stride] = value;
}

void CopySkip(const std::int16_t* src, std::int16_t* dst, std::int32_t count, std::int32_t srcStride,
              std::int32_t dstStride) {
  if (Empty(src, count) || dst == nullptr) return;
  // The strides are independent: srcStride 2 with dstStride 1 packs every second code together.
  // Elements are copied in ascending k, which matters if the arrays overlap.
  for (std::int32_t k = 0; k < count; ++k) {
    dst[static_cast<std::ptrdiff_t>(k) * dstStride] = src[static_cast<std::ptrdiff_t>(k) * srcStride];
  }
}

void Compress(const std::int16_t* src, float* dst, std::int32_t count, std::int32_t n, double factor,
              double offset) {
  CompressInto(src, dst, count, n, factor, offset, false);
}

void CompressAndAdd(const std::int16_t* src, float* dst, std::int32_t count, std::int32_t n,
                    double factor, double offset) {
  CompressInto(src, dst, count, n, factor, offset, true);
}

void CompressInt(const std::int16_t* src, std::int16_t* dst, std::int32_t count, std::int32_t n) {
  if (Empty(src, count) || dst == nullptr || n <= 0) return;
  if (n == 1) {
    Copy(src, dst, count);
    return;
  }
  const std::int32_t outputs = count / n;
  for (std::int32_t k = 0; k < outputs; ++k) {
    // The sum is wide enough for any n, so the mean is exact and in range.
    std::int64_t sum = 0;
    const std::int16_t* group = src + static_cast<std::ptrdiff_t>(k) * n;
    for (std::int32_t i = 0; i < n; ++i) sum += group[i];
    // Integer division drops the fraction towards zero, so a pair summing to 7 gives 3 and one
    // summing to -7 gives -3.
    dst[k] = static_cast<std::int16_t>(sum / n);
  }
}

void Float(const std::int16_t* src, float* dst, std::int32_t count) {
  if (Empty(src, count) || dst == nullptr) return;
  // Exact, as a float holds every 16-bit integer.
  for (std::int32_t i = 0; i < count; ++i) dst[i] = src[i];
}

void LFloat(const std::int16_t* src, double* dst, std::int32_t count) {
  if (Empty(src, count) || dst == nullptr) return;
  for (std::int32_t i = 0; i < count; ++i) dst[i] = src[i];
}

void FloatAndScale(const std::int16_t* src, float* dst, std::int32_t count, double factor,
                   std::int16_t offset) {
  if (Empty(src, count) || dst == nullptr) return;
  // A zero factor gives zeros whatever the offset, as factor x (code + offset) would.
  if (factor == 0.0) {
    for (std::int32_t i = 0; i < count; ++i) dst[i] = 0.0F;
    return;
  }
  // x + offset is held to -32767 .. 32767 by comparing x with shifted limits. A source code
  // already at either end is treated as full scale and ignores the offset. With offset -100 and
  // factor 0.5, 1000 gives 450, -32700 gives -16383.5, and 32767 gives 16383.5 rather than
  // 16333.5.
  const std::int32_t low = offset <= 0 ? -32767 - offset : -32767;
  const std::int32_t high = offset <= 0 ? 32767 : 32767 - offset;
  const auto lowValue = static_cast<float>(-32767.0 * factor);
  const auto highValue = static_cast<float>(32767.0 * factor);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t x = src[i];
    if (x <= low) {
      dst[i] = lowValue;
    } else if (x >= high) {
      dst[i] = highValue;
    } else {
      dst[i] = static_cast<float>(factor * (x + offset));
    }
  }
}

void ScaleAndRound(const float* src, std::int16_t* dst, std::int32_t count, double factor,
                   double offset, bool saturate) {
  // The source values play no part here, so a NaN or an infinity in src still yields the offset's
  // code. Each goes on checking src, which must not be null even so.
  if (factor == 0.0) {
    const std::int16_t code = ToCode<Round32>(offset, saturate);
    Each(src, dst, count, [code](float) { return code; });
    return;
  }
  // Halves round away from zero: x = 1 with factor 2 and offset 0.5 gives 2.5 and so 3.
  Each(src, dst, count,
       [=](float x) { return ToCode<Round32>(factor * x + offset, saturate); });
}

void Round(const float* src, std::int16_t* dst, std::int32_t count) {
  // Wraps instead of saturating: 70,000 becomes 4,464. Beyond the 32-bit range Round32 stops at
  // its limit first, and the low 16 bits of that are -1 at the top and 0 at the bottom.
  Each(src, dst, count, [](float x) { return Low16(Round32(x)); });
}

void LRound(const double* src, std::int16_t* dst, std::int32_t count) {
  Each(src, dst, count, [](double x) { return Low16(Round32(x)); });
}

void Scale(const std::int16_t* src, std::int16_t* dst, std::int32_t count, double factor,
           double offset, bool saturate) {
  // The rounded offset serves the zero-factor and the factor 1 and -1 paths; the saturating path
  // uses the offset as given.
  const std::int64_t o = Round32(offset);
  if (factor == 0.0) {
    const std::int16_t code = saturate ? Clamp16(o) : Low16(o);
    Each(src, dst, count, [code](std::int16_t) { return code; });
  } else if (saturate) {
    // Truncates towards zero where ScaleAndRound rounds: 5 with factor 0.5 and no offset gives 2.
    Each(src, dst, count,
         [=](std::int16_t x) { return ToCode<Trunc32>(factor * x + offset, true); });
  } else if (factor == 1.0) {
    // Stays in integers with the offset rounded beforehand, so 5 with offset 0.6 becomes 6,
    // whereas truncating 5.6 would give 5.
    Each(src, dst, count, [o](std::int16_t x) { return Low16(x + o); });
  } else if (factor == -1.0) {
    Each(src, dst, count, [o](std::int16_t x) { return Low16(o - x); });
  } else {
    // A fraction of an offset that rounds to 0 is dropped, as the unscaled
    // path adds only the rounded offset.
    const double added = o == 0 ? 0.0 : offset;
    Each(src, dst, count, [=](std::int16_t x) { return Low16(Trunc32(factor * x + added)); });
  }
}

void Offset(const std::int16_t* src, std::int16_t* dst, std::int32_t count, std::int16_t offset,
            bool saturate) {
  if (offset == 0) {
    Copy(src, dst, count);
    return;
  }
  if (saturate) {
    // x + offset is computed in int, so it cannot overflow before it is reduced: 30,000 + 10,000
    // gives 32,767 here and -25,536 in the wrapping branch.
    Each(src, dst, count, [offset](std::int16_t x) { return Clamp16(x + offset); });
  } else {
    Each(src, dst, count, [offset](std::int16_t x) { return Low16(x + offset); });
  }
}

void Negate(const std::int16_t* src, std::int16_t* dst, std::int32_t count) {
  // -32768 has no positive counterpart in 16 bits and wraps back to itself.
  Each(src, dst, count, [](std::int16_t x) { return Low16(-static_cast<std::int32_t>(x)); });
}

void ScaleAndAdd(const std::int16_t* a, const std::int16_t* b, std::int16_t* dst, std::int32_t count,
                 double factor) {
  EachOf(a, b, dst, count, [factor](std::int16_t x, std::int16_t y) {
    // The scaled term is truncated before y is added: x = 3, y = 10 and factor 0.5 give 11. The
    // sum is 64 bits wide because Trunc32 can return either 32-bit limit.
    return Low16(static_cast<std::int64_t>(y) + Trunc32(factor * x));
  });
}

void Add(const std::int16_t* a, const std::int16_t* b, std::int16_t* dst, std::int32_t count) {
  // Wraps on overflow: 32,767 + 1 gives -32,768.
  EachOf(a, b, dst, count, [](std::int16_t x, std::int16_t y) { return Low16(x + y); });
}

void Subtract(const std::int16_t* a, const std::int16_t* b, std::int16_t* dst, std::int32_t count) {
  EachOf(a, b, dst, count, [](std::int16_t x, std::int16_t y) { return Low16(x - y); });
}

void And(const std::int16_t* a, const std::int16_t* b, std::int16_t* dst, std::int32_t count) {
  EachOf(a, b, dst, count,
         [](std::int16_t x, std::int16_t y) { return static_cast<std::int16_t>(x & y); });
}

void Or(const std::int16_t* a, const std::int16_t* b, std::int16_t* dst, std::int32_t count) {
  EachOf(a, b, dst, count,
         [](std::int16_t x, std::int16_t y) { return static_cast<std::int16_t>(x | y); });
}

void Mask(const std::int16_t* src, std::int16_t* dst, std::int32_t count, std::uint16_t andMask,
          std::uint16_t orMask, std::uint16_t xorMask) {
  Each(src, dst, count, [=](std::int16_t x) {
    // The order AND, OR, XOR matters: 0x1234 with masks 0x00FF, 0x0100 and 0x0001 becomes 0x0034,
    // 0x0134 and then 0x0135.
    return Low16(((static_cast<std::uint16_t>(x) & andMask) | orMask) ^ xorMask);
  });
}

void Shift(const std::int16_t* src, std::int16_t* dst, std::int32_t count, std::int32_t n) {
  if (n == 0) {
    Copy(src, dst, count);
    return;
  }
  Each(src, dst, count, [n](std::int16_t x) {
    // The cast to unsigned 16 bits stops the sign from being extended, so a right shift brings in
    // zeros: -2 with n = -1 gives 32767. A positive n shifts left and loses the bits above the low
    // 16.
    return Low16(ShiftBy(static_cast<std::uint16_t>(x), n));
  });
}

void Multiply(const std::int16_t* a, const std::int16_t* b, std::int16_t* dst, std::int32_t count,
              std::int32_t n) {
  EachOf(a, b, dst, count, [n](std::int16_t x, std::int16_t y) {
    // The product of two codes fits in 32 bits. A positive n shifts it right, and although zeros
    // enter at the top, the low 16 bits keep the right sign bits up to n = 16: 16384 x -16384 with
    // n = 15 gives -8192.
    const auto product = static_cast<std::uint32_t>(static_cast<std::int32_t>(x) * y);
    return Low16(ShiftBy(product, -static_cast<std::int64_t>(n)));
  });
}

void Divide(const std::int16_t* a, const std::int16_t* b, std::int16_t* dst, std::int32_t count,
            std::int32_t n) {
  EachOf(a, b, dst, count, [n](std::int16_t x, std::int16_t y) -> std::int16_t {
    // A positive n scales the dividend up first to keep fraction bits: 3 / 2 with n = 4 is 48 / 2
    // = 24. Bits shifted beyond 32 are lost.
    const auto dividend = static_cast<std::int32_t>(ShiftBy(static_cast<std::uint32_t>(x), n));
    // A zero divisor gives full scale with the sign of the shifted dividend, or 0 when that is 0
    // as well.
    if (y == 0) return dividend > 0 ? 32767 : (dividend < 0 ? -32768 : 0);
    // Divided in 64 bits because the smallest 32-bit integer over -1 does not fit in 32.
    return Low16(static_cast<std::int64_t>(dividend) / y);
  });
}

void AccumArray32(const std::int16_t* src, const std::int32_t* acc, std::int32_t* dst,
                  std::int32_t count) {
  if (Empty(src, count) || acc == nullptr || dst == nullptr) return;
  for (std::int32_t i = 0; i < count; ++i) {
    // Added as unsigned so that overflow wraps rather than being undefined; the code is
    // sign-extended first so that negative codes still subtract. dst may be acc itself, for a
    // running total.
    dst[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(acc[i]) +
                                       static_cast<std::uint32_t>(static_cast<std::int32_t>(src[i])));
  }
}

void DivArray32(const std::int32_t* src, std::int16_t* dst, std::int32_t count, std::int32_t divisor) {
  if (Empty(src, count) || dst == nullptr) return;
  const std::int64_t d = divisor;
  // These divisors fill dst without looking at the values in src: 0 gives 32767 throughout, and a
  // magnitude of 32768 or more gives 0.
  if (d == 0 || d >= 32768 || d <= -32768) {
    const std::int16_t fill = d == 0 ? 32767 : 0;
    for (std::int32_t i = 0; i < count; ++i) dst[i] = fill;
    return;
  }
  // The 64-bit divisor makes the smallest integer over -1 well defined. Quotients beyond 16 bits
  // wrap: 100,000 / 2 gives -15,536.
  for (std::int32_t i = 0; i < count; ++i) dst[i] = Low16(src[i] / d);
}

double Sum(const std::int16_t* src, std::int32_t count) {
  if (Empty(src, count)) return 0.0;
  return static_cast<double>(BlockSum(src, count));
}

double Mean(const std::int16_t* src, std::int32_t count) {
  if (Empty(src, count)) return 0.0;
  return Sum(src, count) / count;
}

double Variance(const std::int16_t* src, std::int32_t count, double& mean) {
  // Fewer than two codes give 0 and leave mean as the caller had it.
  if (Empty(src, count) || count <= 1) return 0.0;
  std::int64_t s1 = 0;
  double s2 = 0.0;
  for (std::int32_t start = 0; start < count; start += kSumBlock) {
    const std::int32_t end = count - start > kSumBlock ? start + kSumBlock : count;
    std::int32_t block = 0;
    std::int64_t squares = 0;
    for (std::int32_t i = start; i < end; ++i) {
      const std::int32_t x = src[i];
      block += x;
      // Each square is at most 2^30 and fits in an int, but their total does not, hence the 64-bit
      // sum; a whole block of squares still converts to double exactly.
      squares += x * x;
    }
    s1 += block;
    s2 += static_cast<double>(squares);
  }
  const auto sum = static_cast<double>(s1);
  mean = sum / count;
  // Sum of squares less sum squared / count, over count - 1. For 1, 2, 3, 4 that is (30 - 25) / 3
  // = 1.667, with mean 2.5.
  return (s2 - sum * (sum / count)) / (count - 1);
}

double ScalarProduct(const std::int16_t* a, const std::int16_t* b, std::int32_t count) {
  if (Empty(a, count) || b == nullptr) return 0.0;
  std::int64_t sum = 0;
  // Products are at most 2^30 in magnitude, so even the largest count stays within 64 bits.
  for (std::int32_t i = 0; i < count; ++i) sum += static_cast<std::int32_t>(a[i]) * b[i];
  return static_cast<double>(sum);
}

void Limits(const std::int16_t* src, std::int32_t count, std::int16_t& min, std::int16_t& max,
            std::int32_t& minIndex, std::int32_t& maxIndex, bool includeZeros) {
  minIndex = 0;
  maxIndex = 0;
  // The indices are already 0 at this point, but min and max keep the caller's values.
  if (Empty(src, count)) return;
  min = src[0];
  max = src[0];
  std::int32_t first = 0;
  // Starts from the first code that is not zero, so that a skipped zero cannot become a limit. If
  // there is none, both limits are 0 at index 0.
  if (!includeZeros) {
    while (first < count && src[first] == 0) ++first;
    if (first == count) return;
    min = src[first];
    max = src[first];
    minIndex = first;
    maxIndex = first;
  }
  for (std::int32_t i = first + 1; i < count; ++i) {
    const std::int16_t x = src[i];
    if (!includeZeros && x == 0) continue;
    // Strict comparisons keep the first index of equal extremes. Without zeros, 3, 0, -1, 3 gives
    // min -1 at 2 and max 3 at 0.
    if (x < min) {
      min = x;
      minIndex = i;
    } else if (x > max) {
      max = x;
      maxIndex = i;
    }
  }
}

void Clip(const std::int16_t* src, std::int16_t* dst, std::int32_t count, std::int16_t low,
          std::int16_t lowValue, std::int32_t& lowCount, std::int16_t high, std::int16_t highValue,
          std::int32_t& highCount) {
  if (Empty(src, count) || dst == nullptr) return;
  // With no room between the limits the whole output is lowValue and neither count changes.
  if (low >= high) {
    Set(dst, count, lowValue);
    return;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int16_t x = src[i];
    // Both limits are inclusive: a code equal to low or high is replaced and counted. The counts
    // are added to, not reset, so they can run over several calls and the caller sets their start.
    if (x <= low) {
      dst[i] = lowValue;
      ++lowCount;
    } else if (x < high) {
      dst[i] = x;
    } else {
      dst[i] = highValue;
      ++highCount;
    }
  }
}

std::int32_t Search(const std::int16_t* src, std::int32_t count, std::int16_t key) {
  if (Empty(src, count)) return -1;
  for (std::int32_t i = 0; i < count; ++i) {
    if (src[i] == key) return i;
  }
  return -1;
}

void Histogram(const std::int16_t* src, std::int32_t count, std::int32_t offset, std::int32_t width,
               float* bins, std::int32_t binCount, std::int32_t& below, std::int32_t& above) {
  if (Empty(src, count) || bins == nullptr || binCount <= 0 || width <= 0) return;
  // Unlike the counts of Clip, these restart on each call that passes the checks above.
  below = 0;
  above = 0;
  // The bins hold 32-bit counts while the scan runs, so that counts beyond
  // 2^24 stay exact; they become reals at the end.
  const std::int32_t zero = 0;
  // memcpy puts integer bits into the float storage without breaking the aliasing rules; the bins
  // do not hold usable reals until the last loop has run.
  for (std::int32_t k = 0; k < binCount; ++k) std::memcpy(&bins[k], &zero, sizeof zero);
  for (std::int32_t i = 0; i < count; ++i) {
    // The sum is 64 bits wide so that a large offset cannot overflow. With offset 100 and width
    // 10, code 25 falls in bin 12, and code -120 gives -2 and counts as below.
    const std::int64_t k = (static_cast<std::int64_t>(offset) + src[i]) / width;
    if (k < 0) {
      ++below;
    } else if (k >= binCount) {
      ++above;
    } else {
      std::int32_t n;
      std::memcpy(&n, &bins[k], sizeof n);
      ++n;
      std::memcpy(&bins[k], &n, sizeof n);
    }
  }
  for (std::int32_t k = 0; k < binCount; ++k) {
    std::int32_t n;
    std::memcpy(&n, &bins[k], sizeof n);
    bins[k] = static_cast<float>(n);
  }
}

void InsertSort(std::int16_t* values, std::int32_t count) {
  if (Empty(values, count) || count <= 1) return;
  for (std::int32_t i = 1; i < count; ++i) {
    const std::int16_t x = values[i];
    std::int32_t j = i;
    // Moves larger values up one place until x fits, stopping at an equal one. Sorted input costs
    // one comparison per element, but the work grows with the square of the count in the worst
    // case.
    while (j > 0 && values[j - 1] > x) {
      values[j] = values[j - 1];
      --j;
    }
    values[j] = x;
  }
}

std::int32_t Checksum8(const void* address, std::int32_t byteCount) {
  if (address == nullptr || byteCount <= 0) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(address);
  std::uint32_t sum = 0;
  // Unsigned, so a long run of bytes wraps modulo 2^32 instead of overflowing.
  for (std::int32_t i = 0; i < byteCount; ++i) sum += bytes[i];
  return static_cast<std::int32_t>(sum);
}

namespace {

std::uint32_t Word16At(const std::uint8_t* p) {
  // Built from single bytes, low byte first, so the result does not depend on the machine's byte
  // order or on p being aligned: 0x34, 0x12 gives 0x1234.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t Word32At(const std::uint8_t* p) {
  return Word16At(p) | Word16At(p + 2) << 16;
}

}  // namespace

std::int32_t Checksum16(const void* address, std::int32_t byteCount) {
  if (address == nullptr || byteCount <= 0) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(address);
  std::uint32_t sum = 0;
  const std::int32_t words = byteCount / 2;
  for (std::int32_t i = 0; i < words; ++i) sum += Word16At(bytes + 2 * static_cast<std::ptrdiff_t>(i));
  // An odd last byte counts as a word with a zero high byte.
  if (byteCount % 2 != 0) sum += bytes[byteCount - 1];
  return static_cast<std::int32_t>(sum);
}

std::int32_t Checksum32(const void* address, std::int32_t byteCount) {
  if (address == nullptr || byteCount <= 0) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(address);
  std::uint32_t sum = 0;
  const std::int32_t words = byteCount / 4;
  for (std::int32_t i = 0; i < words; ++i) sum += Word32At(bytes + 4 * static_cast<std::ptrdiff_t>(i));
  const std::uint8_t* tail = bytes + 4 * static_cast<std::ptrdiff_t>(words);
  switch (byteCount % 4) {
    case 1: sum += tail[0]; break;
    case 2: sum += Word16At(tail); break;
    // The third byte is added at the low end, not shifted to bit 16: a tail of 1, 2, 3 adds 0x0201
    // + 3 = 0x0204.
    case 3: sum += Word16At(tail) + tail[2]; break;
    default: break;
  }
  return static_cast<std::int32_t>(sum);
}

}  // namespace VectorInt
