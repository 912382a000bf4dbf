// Taking typed values off the front of a fuzzer's input; past its end everything reads as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }
  std::size_t left() const { return size_ - at_; }

  std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }

  template <typename T>
  T take() {
    T value{};
    std::size_t n = sizeof(T) < left() ? sizeof(T) : left();
    std::memcpy(&value, data_ + at_, n);
    at_ += n;
    return value;
  }

  // Up to n bytes, fewer when the input runs out.
  std::string_view bytes(std::size_t n) {
    if (n > left()) n = left();
    std::string_view out(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return out;
  }

  std::string_view rest() { return bytes(left()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// By default the harnesses play an honest X server, whose count fields (a property's value_len, a
// tree's children_len, X-Resource lengths) agree with the data it sends, as libxcb assumes and does
// not check. FUZZ_UNTRUSTED_COUNTS=1 lets them disagree, to see what a lying server could do.
inline bool untrustedCounts() {
  static const bool untrusted = [] {
    const char* v = std::getenv("FUZZ_UNTRUSTED_COUNTS");
    return v && *v == '1';
  }();
  return untrusted;
}

// Stops the run as a finding: a broken promise, not a memory error the sanitizers would catch.
[[noreturn]] inline void broken() { __builtin_trap(); }

}  // namespace fuzz
