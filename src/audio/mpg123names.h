#pragma once
// mpg123's header with the plain names of its functions, the ones the library exports. They take
// a 64-bit off_t, as do the readers handed to mpg123, only where off_t is 64 bits wide.
#include <sys/types.h>

static_assert(sizeof(off_t) == 8, "the plain names of mpg123's functions are its 64-bit ones");

#define MPG123_NO_LARGENAME
#include <mpg123.h>
