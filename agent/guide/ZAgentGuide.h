#pragma once

#include <QString>

// The blocks of the reference guide, each its heading line, a blank line,
// the body and a blank line. Constant text; any thread.
namespace ZAgentGuide {

enum class Block {
    CommandSchema,
    UuidReference,
    HardConstraints,
    FieldQualityRules,
    AuditBehavior,
    LayoutDesign,
    EnvironmentDesign,
    ComposingEnvironment,
};

QString block(Block which);

} // namespace ZAgentGuide
