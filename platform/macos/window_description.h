// CoreGraphics's window descriptions as the platform's: property-list objects as Values of the
// same kinds, under CoreGraphics's own keys (the seam's kWindow* keys, defined here).
#pragma once

#import <Foundation/Foundation.h>

#include <string>

#include "platform/value.h"

namespace platform::macos {

// Integral numbers stay integral (uint64 only past the int64 range), floating-point numbers stay
// double, booleans stay bool, strings become their bytes, arrays lists, dictionaries with only
// string keys dicts. Anything else, a dictionary with any other key included, is Value::other().
Value valueFromObject(id object);

// A string's characters as bytes (see utf16ToBytes): never altered, never cut at a NUL.
std::string bytesOfString(NSString* text);

}  // namespace platform::macos
