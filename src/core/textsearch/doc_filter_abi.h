/* The call interface between the text search and its document filters: shared objects that turn
 * a document into plain text. Plain C, so that a filter can be written in any language.
 *
 * A filter exports four C functions:
 *   GetFilterExtensions  -> the extensions it converts: UTF-16 strings without their dot ("PDF"),
 *                           each NUL-terminated, the list ending with an empty string. The list
 *                           stays valid while the filter is loaded.
 *   CreateFilteredStream(ctx)             -> 0 when the source can be converted
 *   ReadFilteredStream(ctx, buffer, count) -> 0 on success; *count holds the room of buffer on
 *                           entry and the bytes of text written on return; 0 bytes ends the text
 *   CloseFilteredStream(ctx)              -> 0; frees what the stream held
 * The text a filter produces is UTF-8. Filters never open the source themselves: they read it
 * through the callbacks of the context block. Every call must return; a filter may not let an
 * exception or a signal escape.
 */
#ifndef FERRANT_DOC_FILTER_ABI_H
#define FERRANT_DOC_FILTER_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TFilterContext TFilterContext;

/* Callbacks of the context block; each returns 0 or an errno value. */
/* The length of the source. */
typedef int32_t (*TFilterSizeFn)(TFilterContext* ctx, uint32_t* sizeLow, uint32_t* sizeHigh);
/* Moves the read position: origin 0 from the start, 1 from the current position, 2 from the end.
 * *low and *high are the signed 64-bit distance on entry and the new position on return. */
typedef int32_t (*TFilterSeekFn)(TFilterContext* ctx, uint32_t* low, int32_t* high, int32_t origin);
/* Reads up to count bytes at the read position; *bytesRead is 0 at the end of the source. */
typedef int32_t (*TFilterReadFn)(TFilterContext* ctx, void* buffer, uint32_t count, uint32_t* bytesRead);
/* Copies the source's path as UTF-16 (NUL-terminated when room allows) into buffer of maxLength
 * characters; returns the path's length in characters. */
typedef int32_t (*TFilterNameFn)(TFilterContext* ctx, uint16_t* buffer, int32_t maxLength);
/* Returns -2. */
typedef int32_t (*TFilterValueFn)(TFilterContext* ctx);

struct TFilterContext {
    uint32_t size; /* sizeof(TFilterContext) */
    void* source;  /* the opened source (the callbacks' business) */
    TFilterSizeFn getSize;
    TFilterSeekFn seek;
    TFilterReadFn read;
    TFilterNameFn getName;
    TFilterValueFn value;
    void* filterData; /* 0 when the stream is created; the filter may keep its state here */
};

typedef const uint16_t* (*TGetFilterExtensionsFn)(void);
typedef int32_t (*TCreateFilteredStreamFn)(TFilterContext* ctx);
typedef int32_t (*TReadFilteredStreamFn)(TFilterContext* ctx, void* buffer, uint32_t* count);
typedef int32_t (*TCloseFilteredStreamFn)(TFilterContext* ctx);

#ifdef __cplusplus
}
#endif

#endif
