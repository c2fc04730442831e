#pragma once

#include <QDir>
#include <QList>
#include <QString>

class QStandardItem;
class ZTreeItem;

// The standard DataTag definition every new library starts from (Title,
// Description, Keywords, Notes, Relevant Date, Source, Role, Flag) and the
// two value lists its combo fields name. GUI thread only (pictures).
namespace ZStandardTemplate {

enum class Variant {
    // Written into a library: colours of the theme in effect.
    Generated,
    // The program's compiled-in copies, made at build time.
    CompiledIn,
};

inline constexpr const char* DefinitionFile = "standard.dtg";
inline constexpr const char* RoleListFile = "standard_collection_role.dtl";
inline constexpr const char* FlagListFile = "standard_flagged.dtl";

// The eight field rows in file order; the caller owns them.
QList<ZTreeItem*> fieldRows(Variant variant);
// The rows of the role and flag lists; the caller owns them.
QList<QStandardItem*> roleListRows(Variant variant);
QList<QStandardItem*> flagListRows(Variant variant);

// Writes "standard.dtg" into `dir` atomically and each list only when no
// file of its name is there (a user's list is never replaced). A folder that
// cannot be written gets nothing; nothing is reported. False when the
// definition was not written.
bool write(const QDir& dir, Variant variant = Variant::Generated);

} // namespace ZStandardTemplate
