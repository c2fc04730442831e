/*
 * Holds the one shared table, built empty on first call.
 */
#include "ZPictureSources.h"

ZPictureSources::Table& ZPictureSources::table()
{
    static Table sources;
    return sources;
}
