// Stands in for <Security/Authorization.h> where the Security framework does not exist, so that
// src/macOS/authorization_apple.cpp compiles unchanged into the tests. Written from Apple's
// documentation of Authorization Services: the types, constants and functions the authorization
// layer uses, with their documented signatures and values, and nothing else. Never part of the
// program; tests/apple/security_recorder.cpp implements the functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" {

typedef std::int32_t OSStatus;

typedef std::uint32_t AuthorizationFlags;
enum : AuthorizationFlags {
    kAuthorizationFlagDefaults = 0,
    kAuthorizationFlagInteractionAllowed = 1u << 0,
    kAuthorizationFlagExtendRights = 1u << 1,
    kAuthorizationFlagPreAuthorize = 1u << 4,
};

enum : OSStatus {
    errAuthorizationSuccess = 0,
};

typedef const struct AuthorizationOpaqueRef* AuthorizationRef;
typedef const char* AuthorizationString;

typedef struct {
    AuthorizationString name;
    std::size_t valueLength;
    void* value;
    std::uint32_t flags;
} AuthorizationItem;

typedef struct {
    std::uint32_t count;
    AuthorizationItem* items;
} AuthorizationItemSet;

typedef AuthorizationItemSet AuthorizationRights;
typedef AuthorizationItemSet AuthorizationEnvironment;

OSStatus AuthorizationCreate(const AuthorizationRights* rights,
                             const AuthorizationEnvironment* environment, AuthorizationFlags flags,
                             AuthorizationRef* authorization);

OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags flags);

// Deprecated since macOS 10.7, as the framework marks it. The layer does not call it by name: it
// finds it in the framework's handle at run time, with a pointer of this same signature.
__attribute__((deprecated)) OSStatus AuthorizationExecuteWithPrivileges(
    AuthorizationRef authorization, const char* pathToTool, AuthorizationFlags options,
    char* const* arguments, std::FILE** communicationsPipe);
}
