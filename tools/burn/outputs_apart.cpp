// Outputs kept apart from the picture, the frame files and each other.
#include "outputs_apart.h"

#include <utility>

#include "in_quotes.h"

namespace varnolt {

// Takes the outputs in the order given and compares each with the picture, then with the frame
// folder, then with the outputs before it. The first clash found fills the error and ends the
// check, so a later clash goes unreported.
bool checkOutputsApart(const std::vector<NamedOutput>& outputs, const FileIdentity* picture,
                       const FrameFolder* folder, std::string* error) {
    std::vector<std::pair<const NamedOutput*, OutputPlace>> seen;
    for (const NamedOutput& out : outputs) {
        FileIdentity identity;
        const bool exists = identityOf(out.path, &identity);
        if (exists && picture != nullptr && identity == *picture) {
            *error = std::string(out.option) + " " + inQuotes(out.path) +
                     " is the picture itself; an output may not replace what is burnt";
            return false;
        }
        if (folder != nullptr && folder->holds(out.path)) {
            *error = std::string(out.option) + " " + inQuotes(out.path) +
                     " is a frame file of --out " + inQuotes(folder->dir());
            return false;
        }
        const OutputPlace place = placeOf(out.path);
        for (const auto& [other, otherPlace] : seen) {
            FileIdentity otherIdentity;
            // Two tests are needed: identity finds existing files that have two names, such as
            // hard links, while an output not yet created has no identity and can only be matched
            // by its place.
            const bool same =
                (exists && identityOf(other->path, &otherIdentity) && otherIdentity == identity) ||
                place == otherPlace;
            if (same) {
                *error = std::string(other->option) + " and " + out.option + " name one file, " +
                         inQuotes(out.path);
                return false;
            }
        }
        seen.emplace_back(&out, place);
    }
    // This clash involves no listed output, so the loop cannot find it, not even when the list is
    // empty.
    if (folder != nullptr && picture != nullptr && folder->holds(*picture)) {
        *error = "the picture is one of the frame files in --out " + inQuotes(folder->dir()) +
                 "; an output may not replace what is burnt";
        return false;
    }
    return true;
}

}  // namespace varnolt
