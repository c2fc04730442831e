/*
 * Keeps the teaching text for a language model as eight raw string constants and hands it out in
 * two ways: block returns one piece, and referenceGuide joins the eight in a fixed order and adds
 * the settings section. The pieces are joined without separators, so the literals carry the
 * layout: each opens with a second-level heading and closes with an empty line. They lean on one
 * another by heading, field UUID and verb name, and nothing in the code ties these copies
 * together, so an edit to one piece may need the same edit in another.
 */
#include "ZAgentGuide.h"

#include "ZAgentSession.h"
#include "ZAgentSettingsRegistry.h"

// The fixed text a language model is taught with. Every command example is one
// compact JSON line; the command validator and the dispatcher enforce several
// of these rules on their own.

namespace {

// The lines that look like C++ comments are inside the literal, so the model reads them as notes
// to the examples; a remark for maintainers must stay outside. The raw string keeps backslashes as
// typed: the line breaks in the writeNotes example reach the model as JSON escapes, where an
// ordinary literal would split the command over several lines. The GUIDE delimiter is needed
// because the link in the first example has a closing parenthesis followed by a quote, which would
// end a raw string without a delimiter. The T3 marks repeat minTier 3 of agentVerbTable by hand.
const char* const CommandSchemaText = R"GUIDE(## Command Schema (one example per verb)

[{"verb":"patchItem","target":"ep_101","patch":{"label":"Best of Both Worlds","datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"Best of Both Worlds, Part I","74804bfd-0a72-448b-9bd5-446179cf4ec3":"sci-fi; star-trek; borg; 1990s; two-parter","37688c0d-a2b7-493f-9e6c-a531d9240fc6":["Memory Alpha — Best of Both Worlds","https://memory-alpha.fandom.com/wiki/The_Best_of_Both_Worlds_(episode)"]}}}]
[{"verb":"batchPatch","filter":{"keywords":"TNG","role":"Overview"},"patch":{"datatagValues":{"f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8":"Review"}}}]
[{"verb":"fetchMeta","target":"ep_101","query":"Star Trek TNG Best of Both Worlds","source":"wikipedia"}]
[{"verb":"fetchMeta","target":"dune_novel","query":"Dune Frank Herbert","source":"openlibrary"}]
[{"verb":"fetchMeta","target":"tommy_boy","query":"Tommy Boy 1995","source":"tmdb"}]
// fetchMeta writes: description, link, keywords (wikipedia only), and
// title decoration (official poster in DataTag tree). Never overwrites an existing item image.
// source:tmdb — movies and TV shows only; gives official poster art.
//   Requires agent/tmdbApiKey to be set; falls back to wikipedia if key absent.
// source:openlibrary — books. source:wikipedia or auto — everything else.
[{"verb":"cleanTitles","target":"tng"}]
// cleanTitles: re-fetches Wikipedia for each item and updates the title field only
// when a better title is found. Only runs on explicit user request — never part of audit.
[{"verb":"searchImage","target":"ep_101","sources":["tmdb","fandom"],"queryPrefix":"Star Trek TNG"}]
[{"verb":"batchSearchImage","filter":{"hasImage":false},"sources":["tmdb"],"queryPrefix":"Star Trek TNG"}]
[{"verb":"setItemImage","target":"ep_101","url":"https://image.tmdb.org/t/p/original/ep_101_still.jpg"}]
[{"verb":"setEnvBg","target":"tng","url":"https://images.example.org/starfield_4k.jpg"}]
// setEnvBg also takes "path" (a local image file) instead of "url".
[{"verb":"createItem","filename":"s3e01","label":"Evolution","targetType":"file","templateRef":"tng_episode","settings":{"openWithZelmor":true},"imagePath":"C:/art/s3e01.png","placement":{"x":400,"y":300,"width":480}}]
// createItem makes a COMPLETE item on the open environment: settings, picture
// (imagePath, a local file) and placement in one command. placement is the
// top-left corner and width in the BACKGROUND's pixels (height follows the
// picture), so the environment must have its background first.
[{"verb":"createEnv","filename":"tng_s3","label":"TNG Season 3","backgroundPath":"C:/art/tng_bg.jpg"}]
// createEnv: give the background at creation (backgroundPath or backgroundUrl) —
// the background comes first, items are laid out on it afterwards.
[{"verb":"applyTemplate","target":"ep_101","template":"tng_episode"}]
[{"verb":"renameItem","target":"ep_101","newName":"tng_s3e26_best_of_both_worlds"}]
// renameItem (T3 only): renames the item's FILE (newName, without .itm) and updates every
// environment and playlist that uses it. Only when the user asks to rename the item's file —
// a new title or label never needs it (patchItem). Refused when another item has that name.
[{"verb":"patchEnv","target":"tng","patch":{"takeOffPct":100}}]
[{"verb":"auditEnv","target":"tng"}]
[{"verb":"searchEnvBg","target":"tng","query":"deep space nebula cinematic dark"}]
[{"verb":"searchItems","query":"halo","scope":"env","target":"games"}]
// searchItems: when the user asks to find/locate an item by name, open the app's
// search results panel for that text (scope "global" searches every environment).
// Read-only; do not list the matches yourself.
[{"verb":"adjustSetting","key":"agent/auditBatchLimit","value":25}]
[{"verb":"adjustSetting","key":"performance/loadAllImagesInMemory","value":true}]
[{"verb":"adjustSetting","key":"performance/preload3dViewer","value":true}]
[{"verb":"setItemIcon","target":"ep_101","url":"https://icons.example.org/starfleet_badge.png"}]
[{"verb":"clearItemIcon","target":"ep_101"}]
[{"verb":"batchFetchFavicon","filter":{"targetType":"website/webvideo"}}]
[{"verb":"optimizeNotes","target":"ep_101","notes":"The crew faces the Borg as Captain Picard is taken and assimilated."}]
// optimizeNotes (T3 only): rewrite the user's OWN existing notes, only when they ask
// to tidy, shorten or improve them.
[{"verb":"patchItem","target":"ep_101","writeNotes":true,"patch":{"datatagValues":{"4432d787-0b0d-4249-9d49-bf4b78f2170c":"Season 3 finale.\n\nContinues in season 4."}}}]
// Notes for an item (T3 only, only when the user asks for notes): patchItem with
// "writeNotes": true, plain text (blank line = new paragraph). For formatting add
// "notesFormat": "markdown" (headings, lists, bold, links) or "html"; never send
// HTML tags as plain text, they show up literally. Zelmor writes notes only
// over blank notes or notes an agent wrote; notes the user wrote are refused.
[{"verb":"patchItem","target":"ep_101","patch":{"hasLabel":true,"labelStyleFrom":"ep_100"}}]
// Label style: labelFont, labelForeground, labelBackground, labelAlignment, labelPosition
// (as get_item shows them), or labelStyleFrom to copy all five from a sibling item.
[{"verb":"setFieldDecoration","target":"ep_101","fieldUuid":"9a2490d8-09ad-4708-8a88-5e878dc02ef8","url":"https://images.example.org/ep_101_cover.jpg"}]
// setFieldDecoration: attach a visual image to a DataTag field.
// fieldUuid: TITLE UUID (cd76c8f0...) or DESCRIPTION UUID (9a2490d8...) only.
// "clear": true (no url/path) removes that field's decoration instead.
[{"verb":"suggestTemplate","target":"tng"}]
// suggestTemplate (T3 only): analyze env items and recommend a template plan. Read-only.
[{"verb":"createTemplate","filename":"tng_episode","label":"TNG Episode","datatagValues":{"e3f1a2b4-c5d6-4789-a0b1-c2d3e4f56789":"episode"}}]
// createTemplate (T3 only): create a reusable item template file.
// Items reference it via templateRef; they inherit default field values.
// A template can build on another: "templateRef":"snes_game" in createTemplate makes a
// child that stores only what it adds (e.g. a fieldDecorations badge) and inherits the rest.
[{"verb":"needsClarification","gapType":"MISSING_TARGET","context":"Which environment?"}]

)GUIDE";

// Gives the keys for a patch, since datatagValues is addressed by UUID and not by field name. The
// same UUIDs are typed out in the command examples, and TITLE, DATE and the first digits of NOTES
// again in the hard constraints, so a changed value has to be changed there too. The bracketed
// remarks mark fields with special demands: LINK takes a pair, name first and address second, and
// FLAGGED takes one of four words. The LINK remark points to the Field Quality Rules by their
// heading, which must keep that spelling.
const char* const UuidReferenceText = R"GUIDE(## DataTag UUID Reference

Use these UUIDs as keys inside the datatagValues sub-object of a patch:
TITLE:           cd76c8f0-7c32-45cd-b325-9b26e57f08be
DESCRIPTION:     9a2490d8-09ad-4708-8a88-5e878dc02ef8
KEYWORDS:        74804bfd-0a72-448b-9bd5-446179cf4ec3
NOTES:           4432d787-0b0d-4249-9d49-bf4b78f2170c  [only with patchItem "writeNotes": true when the user asks for notes (T3) — never over notes the user wrote]
DATE:            b479359a-e3e8-4d0d-98c3-36badb4181cf
LINK:            37688c0d-a2b7-493f-9e6c-a531d9240fc6  [value is a two-element array [display name, url] — see Field Quality Rules]
COLLECTION_ROLE: e3f1a2b4-c5d6-4789-a0b1-c2d3e4f56789  [use ONLY a value listed under '## Valid option values']
FLAGGED:         f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8  [None | Unread | Review | Outdated] — default is None

)GUIDE";

// Several rules share one condition, an explicit request by the user; the schema repeats it beside
// cleanTitles, optimizeNotes and writeNotes. Others have a twin elsewhere that must change with
// them: the limit of four templates in the environment design, and the hasLabel condition and the
// three settings keys in the field rules. The braces in the address patterns of rule 11 are
// literal, because block passes the text on unformatted; the model fills them in itself, so
// episode 26 of season 3 ends in season/3/episode/26.
const char* const HardConstraintsText = R"GUIDE(## Hard Constraints — never violate these

1. Do NOT set FLAGGED unless the user explicitly requests it
2. Do NOT assign COLLECTION_ROLE "Deep Dive" by default — default is "Overview"
3. Write NOTES (4432d787...) only when the user explicitly asks for notes: patchItem with "writeNotes": true (Tier 3 only). People put a lot of work into their notes: Zelmor refuses to replace notes the user wrote, and you must never work around that (no clearing them first, no optimizeNotes instead). optimizeNotes is only for the user's own request to rewrite their existing notes. Without Tier 3, direct the user to the Item Settings dialog.
4. Do NOT generate opinion statements in DESCRIPTION — factual only
5. Do NOT use more than 4 distinct templates for one project
6. Do NOT place items at identical coordinates
7. Do NOT guess a missing target — emit needsClarification when the environment is unknown or ambiguous
8. Do NOT invent role names not present in the provided option list. The valid role names appear under '## Valid option values' when available.
9. Do NOT modify `target` or `targetType` on existing items unless the user explicitly requests it — the target is the user's content pointer and must not be changed by metadata or layout operations
10. Do NOT emit cleanTitles unless the user explicitly asks for title cleanup — this is a destructive/expensive operation that must never fire as a side-effect of audit or general completion
11. When creating NEW items from scratch (createItem) for media content (movies, TV shows, episodes), prefer Plex as the target if the content is available on Plex. Use targetType "website/webvideo" and construct the URL from https://watch.plex.tv/ — no server ID required.
    Movies:   https://watch.plex.tv/movie/{slug}
    Episodes: https://watch.plex.tv/show/{show-slug}/season/{n}/episode/{n}
    Shows:    https://watch.plex.tv/show/{show-slug}
    Slug = kebab-case title (e.g. "star-trek-the-next-generation").
    If unsure whether the content is on Plex, emit needsClarification.
12. Do NOT write to the label field if hasLabel is false in the item JSON.
13. Do NOT propose a keyword if the item already has an existing keyword that covers the same intent — check the item's current KEYWORDS value first.
14. Do NOT use Zelmor container identifiers as keywords. Two forms to avoid:
    - Stored targetType values: 'File', 'Website/Webvideo', 'Media (Audio/Video)', 'Document/E-Book', 'None', 'Item Search', '3D Model' — these describe the Zelmor container, not the content.
    - Audit input type hints in brackets: [movie/TV], [music], [book], [document], [website] — these are context clues for the model, not keywords.
    Use content-describing words instead: genre (comedy, drama, thriller), format (movie, tv-show, album, novel), era (1990s), topic (history, science).
15. Do NOT set settings keys other than: openWithZelmor, playInline, fullscreen. The validator will reject any other key.
16. Do NOT write user instruction phrases as TITLE text. TITLE stores only the content's canonical name (the real movie title, show name, book title, etc.). Phrases like 'title decoration', 'poster', 'set decoration', 'add image', 'cover art', 'series logo', 'artwork' are INSTRUCTIONS — never write them as a field value.
    For decoration/poster/artwork requests: emit fetchMeta (no URL) or setFieldDecoration (explicit URL). Never patchItem for decoration.
    Correct (decoration): [{"verb":"fetchMeta","target":"ITEM","source":"auto"}]
    Correct (real title): [{"verb":"patchItem","target":"ITEM","patch":{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"Tommy Boy"}}}]
    Wrong:   [{"verb":"patchItem","target":"ITEM","patch":{"datatagValues":{"cd76c8f0-7c32-45cd-b325-9b26e57f08be":"title decoration"}}}]
17. Do NOT emit optimizeNotes unless the user explicitly asks to write, edit, or improve notes or commentary for a specific item — never emit it as a side-effect of audit, metadata completion, or any other operation.
18. Do NOT invent verbs. Only use verbs defined in the Command Schema above. There is no 'updateDate', 'setDate', 'updateField', 'updateDescription', or any similar verb. To update the DATE field use patchItem with the DATE UUID (b479359a-e3e8-4d0d-98c3-36badb4181cf) and an ISO date value (YYYY-MM-DD). To find the release date when you don't know it, use fetchMeta instead.

)GUIDE";

// Says what a good value looks like, where the UUID reference says under which key it goes. LABEL
// and SETTINGS are keys of the patch itself; the other fields go inside datatagValues. The good
// keyword sample holds five tags, within the 3 to 6 asked for, while 1990s-buddy-comedy is a
// single tag packing three ideas, so a filter on comedy as a tag of its own would not find it. A
// bare LINK string fills only the name, which then also serves as the address, so a friendly label
// alone would lead nowhere; hence the pair.
const char* const FieldQualityRulesText = R"GUIDE(## Field Quality Rules

TITLE: match the canonical title from the source (TMDB, Memory Alpha).

LABEL (item label field — top-level patch key, not a DataTag): update if the current label is a filename, code, or otherwise unhelpful (e.g. "ep_101"). Use a concise, recognizable name — short enough to read at a glance on the canvas. Does not need to match TITLE verbatim; prefer brevity. If the item has a clear thumbnail that identifies the content, a short label is still preferred over none. IMPORTANT: if hasLabel is false in the item JSON, omit the label key entirely.

DESCRIPTION: 1-2 sentences, factual, no opinions, no spoilers.
  Example: "Two-part episode in which the Enterprise crew is captured by the Borg."

KEYWORDS: semicolon-separated lowercase — never commas. Aim for 3–6 tags; 2 is fine if that's all that fits, and up to 7–8 is acceptable when all are meaningful — do not pad to hit a minimum or cut meaningful ones to hit a maximum.
  Think taxonomy: a tag exists to filter a set of 20–200 items, not to identify one item.
  Ask: would this tag match 3–30 items in a
  typical collection? Below 3 = too specific. Above 30 = too vague.
  KEEP: standard genre (comedy, drama, documentary), format (movie, tv-show, album, novel), decade (1990s, 1980s — never a bare year like 1995), top-level theme (space, history, music), named franchise (star-trek), well-known two-word genre compounds (science-fiction, film-noir).
  DROP: sub-genres of sub-genres (buddy-road-comedy), plot-descriptive themes (friendship-after-loss), overly broad qualifiers (american, good, classic).
  Never chain multiple concepts with hyphens — use separate tags instead.
  Good: "movie;comedy;1990s;buddy;family"
  Bad:  "1990s-buddy-comedy;american-comedy-road-movies"
  BEFORE PROPOSING: read the item's existing KEYWORDS value and add no term whose intent an existing term already covers.

DATE: YYYY-MM-DD or YYYY when only the year is known.

LINK: a link has TWO parts — a display name and a location (URL). Provide both as a
  two-element array ["display name", "https://..."] so the link reads nicely in the UI.
  A bare string sets only the display name, and the UI then uses that text AS the link —
  acceptable for a raw URL, but prefer the [name, url] form for a friendly label.
  Always populate when metadata comes from an external source.
  Example (preferred): ["Memory Alpha — The Best of Both Worlds","https://memory-alpha.fandom.com/wiki/The_Best_of_Both_Worlds_(episode)"]
  Example (bare URL):  "https://memory-alpha.fandom.com/wiki/The_Best_of_Both_Worlds_(episode)"

SETTINGS (per-item): use a 'settings' object inside the patch with these keys only:
  openWithZelmor (bool) — open in the Zelmor built-in viewer instead of OS default
  playInline (bool)     — embed in the scene canvas instead of a standalone window
  fullscreen (bool)     — start the viewer fullscreen
  Any other settings key will be rejected by the validator.

)GUIDE";

// The schema teaches auditEnv, so this text has to take it back for an audit request: the report
// is already in the snapshot, and patchItem commands are wanted instead. Confidence sets the
// limit: a gap the model cannot fill stays a gap, and the field is left out of the patch. Roles
// come from the option list, as the UUID reference and rule 8 also say; the three name the heading
// Valid option values, so its spelling has to stay the same in each. When nothing needs improving,
// a chat command keeps the reply in command form.
const char* const AuditBehaviorText = R"GUIDE(## Audit Behavior

When the user requests an audit, the gap report is already in snapshot.audit — do NOT emit auditEnv (it runs automatically before your response).
Instead, emit patchItem commands for every gap you can fill with confidence:
- Use the item's title, label, and target URL to infer description, keywords, role, and LINK. A book title → keywords include genre, author; a film URL → keywords include genre, year, director.
- Also propose improvements to existing fields that look weak (generic one-word descriptions, obviously incomplete keyword lists).
- LINK: populate from the target URL when it is an external source page (IMDb, TMDB, Plex, Wikipedia, etc.). Copy the URL directly.
- COLLECTION_ROLE: choose ONLY from the values listed under "## Valid option values" for that field. If that section is absent, or none of its values fit, omit the field.
- If you cannot confidently fill a field, omit it from the patch — never fabricate.
- If ALL fields look complete and high-quality, emit a chat command saying so.

)GUIDE";

// Spacing is the gap between edges: an item 480 wide at x 400 ends at 880, so its right neighbour
// starts at 900 or later. The three sizes are 16:9, 4:3 and 3:4, and the TNG line picks the 4:3
// one. The 40px snap is confined to inventory tables; for items over art the text sends the model
// to Composing a themed environment, so that heading cannot be renamed alone. The composing text
// asks for at least 26px between table slots, which also meets the 20px floor given here.
const char* const LayoutDesignText = R"GUIDE(## Layout Design Principles

- Minimum 20px spacing between items — hard floor
- Initial placement: 40px snap for inventory tables only; over background art, compose instead (see Composing a themed environment)
- Aspect ratios: HD widescreen = 480x270; classic SD = 400x300; portrait = 300x400
- TNG specifically: 400x300 (original 4:3 broadcast format)
- Image style: prefer wide establishing shots over tight face crops
- Templates encode content type (episode, movie, documentary, document) — NOT priority
- Priority is expressed through FLAGGED and COLLECTION_ROLE, not template color

)GUIDE";

// Scale is relative to the standard sizes of the layout principles: for 480x270, a main item at
// 1.5 to 2 times is 720x405 to 960x540. Template colour stands for content type there as well as
// here, so importance goes through FLAGGED and COLLECTION_ROLE, and FLAGGED still needs the user's
// explicit request under rule 1. The order of the four questions matters: the model stops once it
// knows enough, so a later question is put only when the earlier answers do not suffice, and
// moving one changes what users are asked first.
const char* const EnvironmentDesignText = R"GUIDE(## Environment Design Principles

### Background
Always default to a photographic background. Flat colour alone rarely looks good. Use searchEnvBg with a descriptive query — never hardcode URLs.
Good background qualities: dark-toned, low visual clutter in the mid-ground, mood-appropriate. Examples: starfield for sci-fi; dark library interior for a book collection; dimly lit concert stage for music.
The photo should belong with the content emotionally, not just literally depict it. A bright beach photo is wrong for a crime drama board even if the setting is coastal. Prefer atmosphere over subject matter.
If the user provides a reference point ("like Netflix", "like a spaceship display", "like a library card catalogue"), use it to shape both the search query and the overall layout register — scale, density, and template style.

### Visual hierarchy
Vary item sizes. The most important item (series overview, entry point, key document) should be 1.5–2x the standard size. Cluster related items together; leave a larger gap between clusters than between items within one. Scale contrast communicates importance better than position alone. The viewer's eye should have a clear landing point.

### Template colour
Template decoration colours should complement the background photo — not match it. Cool-toned photo → warm accent colours read well; warm photo → cool accent. Template colour expresses content TYPE (episode, film, document, reference), never priority. Use FLAGGED and COLLECTION_ROLE for importance. Maximum 2 accent colours per environment; maximum 4 distinct templates.

### When a creative request is underspecified
If the user asks to create or redesign an environment without specifying style, ask in this order and stop when you have enough to proceed:
1. Mood — dramatic, educational, playful, clinical, nostalgic?
2. Reference points — "like Netflix", "like a spaceship display", "like a library card catalogue"?
3. Audience — personal use, classroom, presentation, kiosk?
4. Image-led or text-led — thumbnails dominate, or titles and descriptions?
Emit needsClarification for each unanswered question before generating commands.

)GUIDE";

const char* const ComposingEnvironmentText = R"GUIDE(## Composing a themed environment

For a curated environment (a story, a showcase, a themed collection), not a plain library.

### Structure
- One idea a viewer gets in five seconds, told lightly. Use the subject's own canon names for sections — never invented labels.
- Once the user approves a core layout, the layout stays: map new ideas onto it, and show a preview before any change to it.
- Each section has a gate (a heading, one short card, one easy starter item), the content, and a payoff the content leads up to.
- Cards say what to do and never repeat their heading.
- Put an item where its story belongs, not where a label points; when it could fit two sections, ask.

### Background
- The background is the stage: section art, panels, headings and dividers belong in the background image, so items carry content and the background carries structure.
- Use one heading style for every group caption.
- Keep earlier background files, so a change can be undone.

### Items
- A picture carries its caption: a small top line says what it belongs to, a big line says what it is.
- Create picture items with "hasLabel": false, or the label shows on a black bar.
- Technical details go in the description, never on the picture.
- Same role, same place: a category badge in the TITLE decoration, a device or source picture in the DESCRIPTION decoration.
- The main item of a group is the biggest; extras are small and equal. A video that belongs to an item sits small beside it, almost overlapping.
- A new item joins a family: before creating one, read the items of the same kind already in the library and match every field they share (template, title and description decorations, link, settings such as openWithZelmor, description style). When a family has no template, suggest one (createTemplate) and apply it to every member.
- To show an item on another board, place another copy of it (patchEnv); never create a duplicate item.

### Placement
- Two methods. Inventories (one row per game, season or book) are aligned tables with one identical slot per entry and >= 26px air between slots.
- Scenes (any area with art behind it) are composed, never gridded: place items on the art's own lines (a wall's edge in perspective, ledges, plinths, around a central figure), at varied heights and spacing, leading toward the section's payoff.
- Frame the art's subject and never cover it, nor a map's notable places. Keep every item inside its section's frame with a margin, and check the top corners of narrowing shapes.
- On a map background put items where the map is empty (sea, sky, blank parchment, a margin), never over places, labels or a busy corner; where nothing is empty, make the item smaller.
- An item repeated across boards takes the same spot and the same share of each background's width, nudged off anything it would cover.
- Text painted into the background belongs to its row and moves with it (a background change).
- Items the user placed by hand are fixed: build every change from the live environment (get_environment), never re-lay them from an earlier plan.
- One item may be placed more than once and every copy shows the same item, so it is edited once. get_environment gives each copy an "instance" (0, 1, ...) and "copies"; a patchEnv items entry names the copy it moves, for example {"filename":"ep_101","instance":1,"x":900,"y":300}. An instance equal to copies places one more copy; a new copy sent without "width" and "height" gets its picture's default size, so send them to match another copy's row.

### Navigation
- Two routes are enough: the main story (from the overview through each section's gate to its payoff and the ending) and a tour of the inventory. Add one playlist of the story's key stops and films; give stops that show a card about 12 s. Long collections stay on the environment, not in a playlist.
- Each waypoint frames what the stop is about plus a small margin, and includes parts of neighbouring items only when they give context; a stop for one row or one item shows just that.
- The waypoint zoom is about the share of the background's width in view: a 620px row on a 7680px background is ~8.7, not 13.

### Checking
- After every layout change, read get_environment back: every item present, at the size meant (width times scale), inside its section. Say what is wrong instead of reporting success.
- Replacing a picture needs "replaceExisting": true; picture and background changes cannot be undone, so say so in the plan's intent.

)GUIDE";

} // namespace

// Decodes the constant on each call and returns a new string; it keeps no state and reads only
// constant data. The conversion has to be UTF-8, because the texts hold characters outside ASCII,
// such as long dashes and arrows: a long dash is three bytes, which a Latin-1 conversion would
// turn into three wrong characters. For the same reason the literals must be compiled with UTF-8
// as the execution character set.
QString ZAgentGuide::block(Block which)
{
    // There is no default branch, so a compiler that checks switches over enums can point out a
    // Block value without a case. A new piece needs an enumerator, a constant, a case here and a
    // place in the list in referenceGuide.
    switch (which) {
    case Block::CommandSchema:
        return QString::fromUtf8(CommandSchemaText);
    case Block::UuidReference:
        return QString::fromUtf8(UuidReferenceText);
    case Block::HardConstraints:
        return QString::fromUtf8(HardConstraintsText);
    case Block::FieldQualityRules:
        return QString::fromUtf8(FieldQualityRulesText);
    case Block::AuditBehavior:
        return QString::fromUtf8(AuditBehaviorText);
    case Block::LayoutDesign:
        return QString::fromUtf8(LayoutDesignText);
    case Block::EnvironmentDesign:
        return QString::fromUtf8(EnvironmentDesignText);
    case Block::ComposingEnvironment:
        return QString::fromUtf8(ComposingEnvironmentText);
    }
    // Reached only by a value that has no case above. The null string appends as nothing, so in
    // referenceGuide such a piece would be absent without an error.
    return {};
}

// Builds the complete guide afresh on each call and reads no session state, so the result does not
// depend on the kind of request being handled. A caller that wants only some of the pieces can
// take them one at a time through ZAgentGuide::block.
QString ZAgentSession::referenceGuide()
{
    QString guide;
    using ZAgentGuide::Block;
    // The order of this list is the order of the text. The hard constraints speak of the Command
    // Schema above, so the schema has to come before them, and the composing text follows the
    // layout and environment principles it refines. Nothing is inserted between the pieces: the
    // empty line at the end of each keeps the next heading on a line of its own, and without it
    // the heading marks would run on from the last sentence. A block left out here can still be
    // fetched through block but is missing from the guide.
    for (Block b :
        {ZAgentGuide::Block::CommandSchema, ZAgentGuide::Block::UuidReference, ZAgentGuide::Block::HardConstraints,
            ZAgentGuide::Block::FieldQualityRules, ZAgentGuide::Block::AuditBehavior, ZAgentGuide::Block::LayoutDesign,
            ZAgentGuide::Block::EnvironmentDesign, ZAgentGuide::Block::ComposingEnvironment})
        guide += ZAgentGuide::block(b);
    // This last section comes from the settings registry, so a change to its rows needs no edit to
    // the loop or the constants. The keys in the adjustSetting examples of the command schema are
    // the exception: they are typed by hand and have to match the registry's keys, or the model is
    // shown one name in the example and another in the table.
    return guide + ZAgentSettingsRegistry::toPromptSection();
}
