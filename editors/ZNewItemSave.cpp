// The save path of the item editor: the form into an item record, the
// target into the library, the item's name, and the item file.

#include "ZAtomicFile.h"
#include "ZDataRoot.h"
#include "ZFileHeader.h"
#include "ZIconUtils.h"
#include "ZItem.h"
#include "ZItemRename.h"
#include "ZItemSettingTypes.h"
#include "ZLogging.h"
#include "ZMarkdownPictures.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZNewItemTargetTypes.h"
#include "ZPathUtils.h"
#include "ZProgressDialog.h"
#include "ZPrompt.h"
#include "ZTargetResolve.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// Saves the form as an item, a copy or a template. For items, updateToItem does the work on a
// private record: it reads the form, brings the target into the library or links it, settles the
// file name, writes the file, and only then updates the shared item and emits the signals.
// commitNewItem and commitEdits wrap it, and the buttons and closeEvent go through them. Templates
// take their own path, without target copying or board signals. The saving flag refuses a second
// save or a close while prompts run, and the window's modified flag is cleared only after success.
const QString TitleUuid = QString::fromLatin1(ZItem::TitleFieldUuid);

// A field's value is a list whose first entry is its text. A missing field or an empty list gives
// an empty title.
QString titleOf(const QHash<QString, QVariant>& values)
{
    return values.value(TitleUuid).toList().value(0).toString();
}

// Every character but ASCII letters, digits, whitespace and "_" becomes "_".
QString cleanedName(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        // "Café: 2/3" becomes "Caf__ 2_3". The length stays the same, and different titles can end
        // up alike, which the callers settle by numbering, asking or refusing.
        const bool keep = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c.isSpace() || c == u'_';
        if (!keep)
            c = u'_';
    }
    return out;
}

// An empty result means the file could not be opened; an empty file still has a hash of 32 bytes.
// The file is read through the device, so a large one is not held in memory whole.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

bool sameBytes(const QString& a, const QString& b)
{
    // Different sizes settle it without reading either file.
    if (QFileInfo(a).size() != QFileInfo(b).size())
        return false;
    const QByteArray first = fileHash(a);
    // Two unreadable files would both hash to nothing, so an empty hash never counts as equal. In
    // updateToItem the target then gets a new name instead of reusing a file that could not be
    // compared.
    return !first.isEmpty() && first == fileHash(b);
}

// The first name of `stem`, `stem`_2, `stem`_3 ... without a file in `dir`.
QString firstFreeName(const QDir& dir, const QString& stem, bool tryStemFirst)
{
    const auto taken
        = [&dir](const QString& name) { return QFileInfo::exists(dir.filePath(name + QStringLiteral(".itm"))); };
    if (tryStemFirst && !taken(stem))
        return stem;
    QString name;
    // Numbering starts at 2: with Map.itm and Map_2.itm on disk the result is "Map_3". A caller
    // that knows the stem is taken passes false for tryStemFirst.
    for (int n = 2;; ++n) {
        name = stem + QLatin1Char('_') + QString::number(n);
        if (!taken(name))
            return name;
    }
}

QImage asImage(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QPixmap ? value.value<QPixmap>().toImage() : value.value<QImage>();
}

// Field values compare by content: the form holds its decorations as
// pixmaps, a file read back holds them as images.
bool sameFieldValue(const QVariant& a, const QVariant& b)
{
    const QVariantList first = a.toList();
    const QVariantList second = b.toList();
    // An invalid value equals nothing, not even another invalid one, so a field one side does not
    // hold is never taken as the same.
    if (!a.isValid() || !b.isValid() || first.size() != second.size())
        return false;
    for (qsizetype i = 0; i < first.size(); ++i) {
        const QVariant& x = first.at(i);
        const QVariant& y = second.at(i);
        const auto isPicture = [](const QVariant& v) {
            return v.metaType().id() == QMetaType::QPixmap || v.metaType().id() == QMetaType::QImage;
        };
        // A picture matches only a picture: pixmap and image are compared as images, and a picture
        // beside text is a difference.
        if (isPicture(x) || isPicture(y)) {
            if (!isPicture(x) || !isPicture(y) || asImage(x) != asImage(y))
                return false;
        } else if (x != y) {
            return false;
        }
    }
    return true;
}

// Restores the cursor on every way out of a scope. Qt stacks override cursors, so each instance
// must pop exactly once; a copy would pop a second one, hence the deleted copy operations.
class OverrideCursor
{
public:
    explicit OverrideCursor(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }
    ~OverrideCursor() { QApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor&) = delete;
    OverrideCursor& operator=(const OverrideCursor&) = delete;
};

} // namespace

void ZNewItemMainWindow::saveItem()
{
    // commitNewItem has cleared the modified flag by now, so close() asks nothing more. After a
    // failure the window stays open with the form as it was.
    if (commitNewItem())
        close();
}

void ZNewItemMainWindow::updateToItem()
{
    // Without changes OK only closes; no file is rewritten.
    if (!isWindowModified()) {
        close();
        return;
    }
    const ZPrompt::Button answer = ZPrompt::question(this, QStringLiteral("Save Changes?"),
        QStringLiteral("Do You Want to Save Changes?"), ZPrompt::Yes | ZPrompt::No | ZPrompt::Cancel, ZPrompt::Yes);
    if (answer == ZPrompt::Cancel)
        return;
    if (answer == ZPrompt::No) {
        // Cleared before close(), or closeEvent would put the same question again.
        setWindowModified(false);
        close();
        return;
    }
    if (commitEdits())
        close();
}

void ZNewItemMainWindow::closeEvent(QCloseEvent* event)
{
    // updateToItem runs prompts and processEvents, which can deliver a close in the middle of a
    // save. Refusing it keeps the window until the save has ended.
    if (saving) {
        event->ignore();
        return;
    }
    if (!isWindowModified()) {
        saveSwatches();
        event->accept();
        return;
    }
    const ZPrompt::Button answer = ZPrompt::question(this, QStringLiteral("Save Changes?"),
        QStringLiteral("Do You Want to Save Changes?"), ZPrompt::Yes | ZPrompt::No | ZPrompt::Cancel, ZPrompt::Yes);
    if (answer == ZPrompt::No) {
        setWindowModified(false);
        event->accept();
        return;
    }
    // Cancel and any other way of leaving the prompt keep the window open.
    if (answer != ZPrompt::Yes) {
        event->ignore();
        return;
    }
    bool saved = false;
    if (isTemplate) {
        saveTemplateInPlace();
        // saveTemplateInPlace returns nothing; it clears the modified flag only after the file is
        // written, so the flag tells whether it worked.
        saved = !isWindowModified();
    } else if (isNewItem && !item)
        saved = commitNewItem();
    else
        // An editor on a copy the board has just placed commits to that copy;
        // a second, unplaced item would be lost to the board.
        saved = commitEdits();
    if (saved)
        event->accept();
    else
        event->ignore();
}

// Saves into a fresh item and hands it to the board. updateToItem has written the file by then; if
// it fails, nothing is emitted and the window stays modified.
bool ZNewItemMainWindow::commitNewItem()
{
    OverrideCursor busy(Qt::BusyCursor);
    auto created = std::make_shared<ZItem>();
    if (!updateToItem(created))
        return false;
    if (!created->templateRef.isEmpty()) {
        if (const std::shared_ptr<ZItem> templ = ZItem::getTemplateFromStore(created->templateRef)) {
            const QHash<QString, QVariant> inherited = templ->effectiveDatatagValues();
            for (auto it = inherited.cbegin(); it != inherited.cend(); ++it) {
                if (sameFieldValue(created->datatagValues.value(it.key()), it.value()))
                    created->datatagValues.remove(it.key());
            }
        }
    }
    updateKeywords();
    saveSwatches();
    setWindowModified(false);
    emit addNewItem(created);
    return true;
}

// Saves into the item the editor was opened on, so others that hold the same pointer see the new
// state. Returns false with nothing emitted when there is no item or the save stopped.
bool ZNewItemMainWindow::commitEdits()
{
    if (!item || !updateToItem(item))
        return false;
    // A copy the board has not placed yet is placed once it is saved.
    if (isNewItem && !graphicsItem) {
        emit addNewItem(item);
    } else {
        if (graphicsItem)
            emit graphicRefreshRequested(graphicsItem, settingsWidget->itemDisplayLabel_checkBox->isChecked(),
                settingsWidget->itemDisplayImage_checkBox->isChecked());
        emit updateMapView();
    }
    setWindowModified(false);
    return true;
}

// Builds the name from the tree's title and the target type: "Atlas" with type "file" gives
// "Atlas_file". A field named exactly "title" ends the search; otherwise the last field whose name
// contains it is used, and without any text the name starts with "Untitled".
QString ZNewItemMainWindow::generateFilename() const
{
    ZTreeModel* model = treeview->treeModel();
    QString exact;
    QString fallback;
    bool found = false;
    for (int row = 0; row < model->rowCount() && !found; ++row) {
        const QString field = model->index(row, 0).data(Qt::EditRole).toString().toLower();
        const QString value = model->index(row, 1).data(Qt::EditRole).toString();
        if (field == QLatin1String("title")) {
            exact = value;
            found = true;
        } else if (field.contains(QLatin1String("title"))) {
            fallback = value;
        }
    }
    QString label = !exact.isEmpty() ? exact : !fallback.isEmpty() ? fallback : QStringLiteral("Untitled");
    // Cut before the type is added, so a long title cannot push the type off the end of the name.
    label.truncate(50);
    // The stored, lower-case type: a name reads the same however the combo spells it.
    return cleanedName(label + QLatin1Char('_') + settingsWidget->itemTargetType_comboBox->currentText().toLower());
}

// Adds the tree's new keywords to the keyword file, one per line, by rewriting the whole file
// atomically. With none pending it returns at once, so calling it again after a save costs
// nothing.
void ZNewItemMainWindow::updateKeywords()
{
    ZTreeModel* model = treeview->treeModel();
    if (model->pendingKeywords.isEmpty())
        return;
    const QString path = dataSubDir(QStringLiteral("dtg")).filePath(QStringLiteral("kw"));
    QByteArray bytes;
    QFile existing(path);
    if (existing.exists()) {
        // An existing file that cannot be read must stop the update: going on with empty bytes
        // would replace all its keywords with the new ones.
        if (!existing.open(QIODevice::ReadOnly)) {
            ZPrompt::warning(
                nullptr, QStringLiteral("Keyword Update Error"), QStringLiteral("Keyword data can not be updated."));
            return;
        }
        bytes = existing.readAll();
        existing.close();
    }
    // Without a final line break the last old keyword and the first new one would run together:
    // "atlas" and "map" would become "atlasmap".
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes.append('\n');
    for (const QString& keyword : std::as_const(model->pendingKeywords))
        bytes.append(keyword.toUtf8()).append('\n');
    const bool written
        = writeFileAtomically(path, [&bytes](QIODevice* out) { return out->write(bytes) == bytes.size(); });
    if (!written) {
        ZPrompt::warning(
            nullptr, QStringLiteral("Keyword Update Error"), QStringLiteral("Keyword data can not be updated."));
        return;
    }
    // Cleared only after the write, so keywords that could not be saved are tried again at the
    // next save.
    model->pendingKeywords.clear();
}

// The one path that writes an item from the form. Steps that can stop it come before the shared
// item is assigned; the exception is a rename, which gives the shared item its new file name at
// once. False means not saved, for a failure as well as for a user who backed out.
bool ZNewItemMainWindow::updateToItem(std::shared_ptr<ZItem> target)
{
    if (!target || saving)
        return false;
    saving = true;
    // Clears the flag on each of the many returns below; a flag left on would block later saves
    // and keep the window from closing.
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{saving};

    ZNewItemSettingsWidget* form = settingsWidget;
    // Asked before anything is read or written, so No leaves everything as it was. A link copies
    // nothing and needs no question.
    if (!form->linkOnly_checkBox->isChecked()) {
        const QFileInfo file(form->itemTargetPath_lineEdit->text());
        if (file.isFile() && file.size() > LargeTargetBytes) {
            const ZPrompt::Button answer = ZPrompt::question(this, QStringLiteral("Confirm File Copy"),
                QStringLiteral("The selected file is over 100MB. Are you sure you want to copy it to your zelmor data "
                               "folder (Cancel to select link only)?"),
                ZPrompt::Yes | ZPrompt::No, ZPrompt::No);
            if (answer != ZPrompt::Yes)
                return false;
        }
    }

    // The form goes into a copy; the shared item takes it only once the file
    // is written, so a stop leaves the item the board shows as it was.
    ZItem record = *target;
    const QString oldTitle = isNewItem && target->filename.isEmpty() ? QString() : titleOf(target->datatagValues);
    const QString oldName = target->filename;
    // The file as it was before this save, which the board's undo gives back.
    QByteArray oldBytes;
    // Read before renameForNewTitle can move the file, since afterwards the old name no longer
    // finds it.
    if (!isNewItem && !oldName.isEmpty()) {
        QFile old(dataSubDir(QStringLiteral("itm")).filePath(oldName + QStringLiteral(".itm")));
        if (old.open(QIODevice::ReadOnly))
            oldBytes = old.readAll();
    }
    // Comes before the keyword update, so an item refused for a blank label and picture leaves no
    // keywords on disk.
    if (!populateItemFromUI(&record))
        return false;
    updateKeywords();

    const QDir dataDir = dataSubDir(QStringLiteral("itm/data"));
    // A missing isLink reads as false, which is why populateItemFromUI may leave out an unticked
    // box the item never held.
    const bool isLink = record.settings.value(QStringLiteral("isLink")).toBool();
    bool isMount = false;
    const QString type = record.targetType;
    if (ZNewItemTypes::isFileGroup(type)) {
        OverrideCursor busy(Qt::BusyCursor);
        if (type == QLatin1String("file"))
            ZItemSettingTypes::put(
                record.settings, QStringLiteral("inputParameters"), form->inputParameters_plainTextEdit->toPlainText());
        // A copied environment goes to the environment folder and all other copies to the item
        // data folder, the two places resolvedTargetPath searches.
        const QDir store = QFileInfo(record.target).suffix().toLower() == QLatin1String("env") && !isLink
            ? dataSubDir(QStringLiteral("env"))
            : dataDir;
        if (isLink) {
            const ZPathUtils::LinkedPath linked = ZPathUtils::normalizeLinkedPath(record.target);
            record.target = linked.path;
            isMount = linked.isMount;
        } else if (!record.target.isEmpty()) {
            const QString stored = ZTargetResolve::dataFileName(record.target, record.targetType, record.settings);
            // The target is taken as already in the library only when its stored name exists there
            // and the target is not an absolute path. An absolute path may name another file that
            // merely shares the name, so it goes on to the byte comparison.
            const bool alreadyStored = !stored.isEmpty() && QFileInfo::exists(store.filePath(stored))
                && !QFileInfo(record.target).isAbsolute();
            if (!alreadyStored) {
                const QFileInfo source(record.target);
                QString name = source.fileName();
                // Checked before the name is joined to the store folder and used for a copy.
                if (!ZPathUtils::isSafeFileName(name)) {
                    ZPrompt::information(this, QStringLiteral("Copy Error!"),
                        record.target + QStringLiteral(" cannot be copied.\nCheck path or permissions"));
                    return false;
                }
                // Another file of that name never becomes this item's target:
                // the same bytes are reused, other bytes get the first free name.
                const QString stem = source.completeBaseName();
                const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
                // With a different plan.pdf in the store the name becomes plan_2.pdf. If
                // plan_2.pdf is there with the same bytes, the loop stops on it and that file is
                // reused. For "a.b.pdf" the number goes before the last suffix: "a.b_2.pdf".
                for (int n = 2;
                     QFileInfo::exists(store.filePath(name)) && !sameBytes(source.filePath(), store.filePath(name));
                     ++n)
                    name = stem + QLatin1Char('_') + QString::number(n) + suffix;
                // A name that still exists after the loop belongs to a file with the same bytes,
                // so there is nothing to copy.
                const bool fresh = !QFileInfo::exists(store.filePath(name));
                if (fresh) {
                    ZProgressDialog progress(QStringLiteral("Copying File to Item Storage"), this);
                    // QFile::copy cannot be interrupted from here, so the dialog offers no cancel.
                    progress.setCancelButton(nullptr);
                    progress.setRange(0, 3);
                    progress.setValue(1);
                    progress.show();
                    QTimer tick(&progress);
                    connect(
                        &tick, &QTimer::timeout, &progress, [&progress] { progress.setValue(progress.value() + 1); });
                    tick.start(500);
                    // Lets the dialog paint before the copy blocks this thread. Other events can
                    // arrive here as well, which the saving flag is there to hold off.
                    QCoreApplication::processEvents();
                    const bool copied = QFile::copy(source.filePath(), store.filePath(name));
                    tick.stop();
                    if (!copied) {
                        ZPrompt::information(this, QStringLiteral("Copy Error!"),
                            record.target + QStringLiteral(" cannot be copied.\nCheck path or permissions"));
                        return false;
                    }
                }
                // A Markdown file's pictures go with it, or the copy shows
                // broken pictures; a reused copy is another item's too and
                // is never rewritten.
                if (ZMarkdownPictures::isMarkdownPath(name))
                    ZMarkdownPictures::copyAlong(source.filePath(), store.filePath(name), fresh);
                // From here on the item names the file in the store, not the one the user picked.
                // The next save finds this bare name there and copies nothing.
                record.target = name;
            }
        }
    }
    // Off reads the same as not held: an item without it stays without it.
    if (isMount || record.settings.contains(QStringLiteral("isMount")))
        ZItemSettingTypes::put(record.settings, QStringLiteral("isMount"), isMount);

    // Taken after the target is settled, from the tree's title and the type combo, and used both
    // for a new item's name and to see whether an edited one must be renamed.
    const QString proposed = generateFilename();
    const QDir itemDir = dataSubDir(QStringLiteral("itm"));
    if (!ZPathUtils::isSafeFileName(proposed + QStringLiteral(".itm"))) {
        ZPrompt::warning(this, QStringLiteral("Unable to save file: ") + proposed,
            QStringLiteral("The item file could not be written."));
        return false;
    }
    bool copiedOldFile = false;
    if (isNewItem) {
        record.filename = proposed;
        // A new item never takes the name of a file on disk: with Atlas_file.itm there it becomes
        // Atlas_file_2.
        for (int n = 2; QFileInfo::exists(itemDir.filePath(record.filename + QStringLiteral(".itm"))); ++n)
            record.filename = proposed + QLatin1Char('_') + QString::number(n);
        // A new item that already names a file keeps that file's unchanged picture: the file is
        // copied under the new name first, so the save below has picture tiers to take over. With
        // a changed picture there is nothing to carry.
        if (!oldName.isEmpty() && !record.imageChanged && oldName != record.filename) {
            copiedOldFile = QFile::copy(itemDir.filePath(oldName + QStringLiteral(".itm")),
                itemDir.filePath(record.filename + QStringLiteral(".itm")));
        }
    }

    // Both must hold: the title changed and the name built from it differs from the present one. A
    // change of type alone leaves the file name as it is.
    if (!isNewItem && titleOf(record.datatagValues) != oldTitle && proposed != record.filename) {
        if (!renameForNewTitle(target, record, proposed))
            return false;
    }

    bool archive = false;
    if (record.targetType == QLatin1String("website/webvideo")) {
        archive = true;
        // The archive bears the item's file name, so this test comes after numbering and renaming.
        // Without an existing archive nothing is asked.
        if (QFileInfo::exists(dataDir.filePath(record.filename + QStringLiteral(".mhtml"))))
            archive = ZPrompt::question(this, QStringLiteral("Overwrite existing archive?"),
                          QStringLiteral("Do you want to update the archived copy of this website?"),
                          ZPrompt::Yes | ZPrompt::No)
                == ZPrompt::Yes;
        // A single YouTube video page is never archived; playlists are.
        archive = archive && hasBoard() && !ZNewItemTypes::isSingleYouTubeVideo(record.target);
    }

    // A new item has no file whose tiers the save could copy: a picture it
    // took unchanged (a template's) is written as tiers encoded on the pool.
    if (isNewItem && oldName.isEmpty() && !record.image.isNull() && !record.imageChanged)
        record.setEncodedPicture(encodedPicture());
    if (!record.saveToDir(itemDir)) {
        // Removes only the file this save copied a moment ago, so a failed write leaves no stray
        // item behind.
        if (copiedOldFile)
            QFile::remove(itemDir.filePath(record.filename + QStringLiteral(".itm")));
        ZPrompt::warning(this, QStringLiteral("Unable to save file: ") + record.filename,
            QStringLiteral("The item file could not be written."));
        return false;
    }
    // Only an item that exists on disk gets its page captured: a failed
    // write must not leave a capture running for a file that is not there.
    if (archive)
        emit webArchiveRequested(QUrl(record.target), record.filename);

    *target = record;
    // Without a board the written file is still the saved item: the store
    // takes it and the save succeeds, so a second OK does not write it twice.
    if (hasBoard())
        emit itemFileWritten(target);
    // Stored under the final name, after any numbering or rename.
    ZItem::insertItemToStore(target->filename, target);
    // Bytes are held only for an edit of a file that could be read. The new ones are read back
    // from disk, and both names go along because the edit may also have renamed the file.
    if (!oldBytes.isEmpty()) {
        QFile saved(itemDir.filePath(target->filename + QStringLiteral(".itm")));
        if (saved.open(QIODevice::ReadOnly))
            emit itemEditSaved(oldName, oldBytes, target->filename, saved.readAll());
    }
    saveSwatches();
    return true;
}

// A board counts as present when anything is connected to itemFileWritten. Without one the editor
// still saves, but requests no web archive and does not announce the written file.
bool ZNewItemMainWindow::hasBoard() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&ZNewItemMainWindow::itemFileWritten));
}

// Moves an edited item to the name its new title gives. True means that the files, the shared item
// and the record all carry the new name; false ends the save before the item's file is written.
bool ZNewItemMainWindow::renameForNewTitle(const std::shared_ptr<ZItem>& target, ZItem& record, const QString& proposed)
{
    const QDir itemDir = dataSubDir(QStringLiteral("itm"));
    QString candidate = proposed;
    if (QFileInfo::exists(itemDir.filePath(candidate + QStringLiteral(".itm")))) {
        const std::optional<QString> answer = ZPrompt::textInput(this, QStringLiteral("Name Conflict"),
            QStringLiteral("An item named \"%1\" already exists.\nChoose a different file name:").arg(proposed),
            firstFreeName(itemDir, proposed, false));
        // An answer of spaces counts as a cancel.
        if (!answer || answer->trimmed().isEmpty())
            return false;
        // The typed name is cleaned and can still be taken: "Map" typed while Map.itm exists
        // becomes "Map_2" without a second question.
        candidate = firstFreeName(itemDir, cleanedName(answer->trimmed()), true);
    }
    if (!ZPathUtils::isSafeFileName(candidate + QStringLiteral(".itm"))) {
        ZPrompt::warning(this, QStringLiteral("Unable to save file: ") + candidate,
            QStringLiteral("The item file could not be written."));
        return false;
    }

    const QString oldName = record.filename;
    // Looked up before the rename, because the user must agree to changes in files other than this
    // item's.
    const QStringList envs = ZItemRename::envsReferencing(oldName);
    if (!envs.isEmpty()) {
        ZPrompt::ChoiceRequest box;
        box.parent = this;
        box.title = QStringLiteral("Rename Item");
        // Up to five environments are listed by name; six are shown as "6 environments".
        box.text = QStringLiteral("Renaming \"%1\" will also update it in: %2.")
                       .arg(oldName,
                           envs.size() <= 5 ? envs.join(QStringLiteral(", "))
                                            : QStringLiteral("%1 environments").arg(envs.size()));
        box.informativeText = QStringLiteral("All environments that contain this item will be updated on disk.");
        box.buttons = {QStringLiteral("Rename Everywhere"), QStringLiteral("Save as Copy")};
        box.defaultIndex = 0;
        const int answer = ZPrompt::choice(box);
        if (answer == 1) {
            // The copy carries the form just read; the edited item keeps its name and file.
            saveCopyOf(record);
            return false;
        }
        // The prompt was dismissed: nothing is renamed or saved.
        if (answer != 0)
            return false;
    }

    // From a successful result on the rename stands, even if the item's own write fails later.
    // Warnings are shown but do not stop the save.
    const ZItemRename::Result result = ZItemRename::renameFiles(oldName, candidate);
    if (!result.ok) {
        ZPrompt::warning(this, QStringLiteral("Rename Failed"),
            QStringLiteral("Could not rename \"%1\" to \"%2\": %3").arg(oldName, candidate, result.error));
        return false;
    }
    if (!result.warnings.isEmpty())
        ZPrompt::warning(this, QStringLiteral("Rename Item"),
            QStringLiteral("\"%1\" is now \"%2\", but not everything followed:\n\n%3")
                .arg(oldName, candidate, result.warnings.join(QLatin1Char('\n'))));
    // The files carry the new name now, whatever later steps do: the shared
    // item follows at once, so it never names a file that is gone.
    emit itemRenamed(oldName, candidate);
    target->filename = candidate;
    record.filename = candidate;
    // The renamed file still has its old content. If a later step fails, the window stays marked
    // as modified and the form can be saved again.
    setWindowModified(true);
    return true;
}

void ZNewItemMainWindow::saveAsItemCopy()
{
    // Copies the item as it was last saved; edits still in the form are not included, unlike the
    // copy renameForNewTitle offers.
    if (item)
        saveCopyOf(*item);
}

void ZNewItemMainWindow::saveCopyOf(const ZItem& source)
{
    const QDir itemDir = dataSubDir(QStringLiteral("itm"));
    const std::optional<QString> answer = ZPrompt::textInput(
        this, QStringLiteral("Save as Copy"), QStringLiteral("Name for the copy:"), source.filename);
    if (!answer || answer->trimmed().isEmpty())
        return;
    // Cleaned and then cut to 50 characters, so the name checked below is the one that will be
    // written.
    const QString name = cleanedName(answer->trimmed()).left(50);
    // A taken name is refused here and not numbered, since the user chose it. The open item's name
    // is tested as well as the source's, because the source may be a record read from the form.
    if (name == source.filename || (item && name == item->filename)
        || QFileInfo::exists(itemDir.filePath(name + QStringLiteral(".itm")))
        || !ZPathUtils::isSafeFileName(name + QStringLiteral(".itm"))) {
        ZPrompt::warning(this, QStringLiteral("Name Already Taken"),
            QStringLiteral("\"%1\" already exists. Please choose a different name.").arg(name));
        return;
    }
    auto copy = std::make_shared<ZItem>(source);
    // Set before the write, so the copy gets its own file and the source's stays untouched.
    copy->filename = name;
    // A stored picture goes along as the tiers of the source's file, held
    // in memory or not; a new one as the tiers encoded for it on the pool.
    // Written atomically: a failure leaves no partial copy behind.
    if (!copy->saveToDir(itemDir)) {
        ZPrompt::warning(
            this, QStringLiteral("Save as Copy Failed"), QStringLiteral("The item file could not be written."));
        return;
    }
    // The picture is in the copy's file now, so a later save need not treat it as new.
    copy->imageChanged = false;
    if (!hasBoard())
        return;
    ZItem::insertItemToStore(name, copy);
    emit itemCopySaved(copy);
}

// Writes the template back to the file it was opened from. On any failure the modified flag stays
// set, which closeEvent reads as not saved.
void ZNewItemMainWindow::saveTemplateInPlace()
{
    // The template as read: what the form does not show stays as it was.
    ZItem record = templateSource ? *templateSource : ZItem();
    if (!populateItemFromUI(&record))
        return;
    const QFileInfo file(m_templatePath);
    // The name comes from the file, so a new title never renames a template.
    record.filename = file.completeBaseName();
    // populateItemFromUI has put the editor's templateRef in the record; what the file must carry
    // is the template's own parent.
    record.templateRef = templateParentRef;
    if (!ZPathUtils::isSafeFileName(file.fileName()) || !record.saveToDir(file.absoluteDir())) {
        ZPrompt::warning(
            this, QStringLiteral("Save Template Failed"), QStringLiteral("The template file could not be written."));
        return;
    }
    // Templates held in memory are dropped, so lookups after this do not return the state from
    // before the save.
    ZItem::clearTemplateStore();
    setWindowModified(false);
}

void ZNewItemMainWindow::saveAsTemplate()
{
    // The parent offered is the template the item was made from; saveTemplateAs passes the parent
    // of the open template instead.
    saveTemplateFile(QStringLiteral("Save as Template"), item ? item->templateRef : QString(),
        QStringLiteral("Save as Template Failed"));
}

void ZNewItemMainWindow::saveTemplateAs()
{
    saveTemplateFile(QStringLiteral("Save Template As"), templateParentRef, QStringLiteral("Save Template As Failed"));
}

// Writes the form as a new template file. The path is asked first, so a cancelled dialog costs
// nothing, and each later stop comes before the write. The item being edited is not touched.
bool ZNewItemMainWindow::saveTemplateFile(const QString& caption, const QString& parentRef, const QString& failureTitle)
{
    const QDir folder = ZItem::templateDir();
    if (!folder.exists())
        folder.mkpath(QStringLiteral("."));
    const QString path
        = ZPrompt::saveFileName(this, caption, folder.absolutePath(), QStringLiteral("Zelmor Item (*.itm)"));
    if (path.isEmpty())
        return false;

    // Starts empty and not from the open item, so no settings count as held and switches that are
    // off are left out of the template.
    ZItem record;
    if (!populateItemFromUI(&record))
        return false;
    // Set before the inherit question, which needs the new name to detect a cycle.
    record.filename = QFileInfo(path).completeBaseName();
    if (!applyInheritDetachChoice(parentRef, record.filename, record))
        return false;
    // A new file has no tiers to copy: those of the picture, encoded on the pool.
    if (!record.image.isNull() && !record.imageChanged)
        record.setEncodedPicture(encodedPicture());

    // Written atomically with the stream checked: a failure changes nothing on disk.
    QString error;
    // The header goes first and the record after it. A stream that ran into an error makes the
    // callback return false, and with it the whole write.
    const bool written = writeFileAtomically(
        path,
        [&record](QIODevice* device) {
            QDataStream stream(device);
            ZFileHeader::write(stream, ZFileHeader::MagicItem, ZItem::FormatVersion);
            record.saveTiered(stream, nullptr);
            return stream.status() == QDataStream::Ok;
        },
        &error);
    if (!written) {
        ZPrompt::warning(
            this, failureTitle, error.isEmpty() ? QStringLiteral("The file could not be written.") : error);
        return false;
    }
    ZItem::clearTemplateStore();
    const QString inherits
        = record.templateRef.isEmpty() ? QString() : QStringLiteral(" (inherits from \"%1\")").arg(record.templateRef);
    ZPrompt::information(this, QStringLiteral("Template Saved"),
        QStringLiteral("Template \"%1\" saved successfully.%2").arg(record.filename, inherits));
    return true;
}

// Settles whether a new template keeps its parent. True means go on, including the case where a
// cycle forces it to stand alone; false comes only from a dismissed prompt.
bool ZNewItemMainWindow::applyInheritDetachChoice(const QString& parentRef, const QString& newName, ZItem& record)
{
    if (parentRef.isEmpty())
        return true;
    const QList<std::shared_ptr<ZItem>> chain = ZItem::templateChain(parentRef, 0);
    // If B inherits from A and a template with parent B is saved as A, A would lead to B and back
    // to A. The chain finds such a name among the ancestors; the first test covers saving over the
    // parent itself.
    const bool cycle = parentRef == newName
        || std::any_of(chain.cbegin(), chain.cend(),
            [&newName](const std::shared_ptr<ZItem>& link) { return link && link->filename == newName; });
    if (cycle) {
        ZPrompt::warning(this, QStringLiteral("Save as Template"),
            QStringLiteral("Cannot inherit from \"%1\" — it already inherits from \"%2\", which would create a cycle. "
                           "Saving as standalone.")
                .arg(parentRef, newName));
        record.templateRef.clear();
        return true;
    }
    ZPrompt::ChoiceRequest box;
    box.parent = this;
    box.title = QStringLiteral("Save as Template");
    box.text = QStringLiteral("This template inherits from \"%1\".\n\nHow would you like to save the new template?")
                   .arg(parentRef);
    box.buttons = {QStringLiteral("Inherit from \"%1\"").arg(parentRef), QStringLiteral("Detach (standalone)")};
    box.defaultIndex = 0;
    const int answer = ZPrompt::choice(box);
    if (answer == 0) {
        record.templateRef = parentRef;
        if (const std::shared_ptr<ZItem> parent = ZItem::getTemplateFromStore(parentRef)) {
            const QHash<QString, QVariant> inherited = parent->effectiveDatatagValues();
            for (auto it = inherited.cbegin(); it != inherited.cend(); ++it) {
                // Values equal to the parent's are dropped, so the new template follows later
                // changes of the parent; values that differ stay as its own. If the parent is not
                // found, nothing is dropped.
                if (sameFieldValue(record.datatagValues.value(it.key()), it.value()))
                    record.datatagValues.remove(it.key());
            }
        }
        return true;
    }
    // Detached, the record keeps the values just read from the form, since there is no parent left
    // to supply them.
    if (answer == 1) {
        record.templateRef.clear();
        return true;
    }
    return false;
}
