// Property-list objects to Values: kinds are kept, since the window rule reads by kind; and the
// keys of a description, CoreGraphics's own strings.
#include "window_description.h"

#import <CoreFoundation/CoreFoundation.h>
#import <CoreGraphics/CoreGraphics.h>

#include <cstdint>
#include <utility>

#include "connection.h"
#include "platform/platform.h"
#include "utf16_to_bytes.h"

namespace platform::macos {

namespace {

// Window descriptions nest two levels; the bound only keeps a hostile object off the stack.
constexpr int kMaxDepth = 16;

Value fromNumber(NSNumber* number) {
  // Booleans are numbers to Foundation; CoreFoundation alone tells them apart.
  if (CFGetTypeID((__bridge CFTypeRef)number) == CFBooleanGetTypeID())
    return Value(static_cast<bool>(number.boolValue));
  const char* type = number.objCType;
  switch (type ? type[0] : '\0') {
    case 'c':
    case 's':
    case 'i':
    case 'l':
    case 'q':
      return Value(static_cast<std::int64_t>(number.longLongValue));
    case 'C':
    case 'S':
    case 'I':
    case 'L':
    case 'Q':
      return Value(static_cast<std::uint64_t>(number.unsignedLongLongValue));
    case 'f':
    case 'd':
      return Value(number.doubleValue);
    default:
      return Value::other();
  }
}

Value fromObject(id object, int depth);

Value fromDictionary(NSDictionary* dictionary, int depth) {
  Value::Dict dict;
  for (id key in dictionary) {
    if (![key isKindOfClass:[NSString class]]) return Value::other();
    dict.insert_or_assign(bytesOfString(key), fromObject(dictionary[key], depth + 1));
  }
  return Value(std::move(dict));
}

Value fromArray(NSArray* array, int depth) {
  Value::List list;
  list.reserve(array.count);
  for (id item in array) list.push_back(fromObject(item, depth + 1));
  return Value(std::move(list));
}

Value fromObject(id object, int depth) {
  if (!object || depth > kMaxDepth) return Value::other();
  if ([object isKindOfClass:[NSNumber class]]) return fromNumber(object);
  if ([object isKindOfClass:[NSString class]]) return Value(bytesOfString(object));
  if ([object isKindOfClass:[NSDictionary class]]) return fromDictionary(object, depth);
  if ([object isKindOfClass:[NSArray class]]) return fromArray(object, depth);
  return Value::other();
}

}  // namespace

Value valueFromObject(id object) { return fromObject(object, 0); }

std::string bytesOfString(NSString* text) {
  std::u16string units(text.length, u'\0');
  [text getCharacters:reinterpret_cast<unichar*>(units.data()) range:NSMakeRange(0, units.size())];
  return utf16ToBytes(units);
}

}  // namespace platform::macos

namespace platform {

namespace {

// The keys are CoreGraphics's own strings, taken from its constants rather than retyped.
const char* keyText(CFStringRef key) {
  macos::enterBackend();
  @autoreleasepool {
    auto* text = new std::string(macos::bytesOfString((__bridge NSString*)key));  // lives for good
    return text->c_str();
  }
}

}  // namespace

const char* const kWindowOwnerPid = keyText(kCGWindowOwnerPID);
const char* const kWindowLayer = keyText(kCGWindowLayer);
const char* const kWindowAlpha = keyText(kCGWindowAlpha);
const char* const kWindowBounds = keyText(kCGWindowBounds);

}  // namespace platform
