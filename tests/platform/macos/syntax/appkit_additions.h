// NOT the system's header: our own declarations of the two AppKit/Foundation names the macOS
// backend uses that GNUstep lacks; included ahead of each file of the syntax-only check.
#pragma once

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

extern NSString* const NSPasteboardNameDrag;

@interface NSFileHandle (ReadabilityHandler)
@property(copy) void (^readabilityHandler)(NSFileHandle* handle);
@end
