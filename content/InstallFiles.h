#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

/*  File operations of the installer. None of them follows a symbolic link: walks skip links,
    copies leave them out, and removals remove the link itself, never what it points to.
*/
namespace InstallFiles
{
    /** Why a copy into an item folder failed: the entry that could not be copied or made, at its
        place in the item folder (none when the folder itself could not be made), and the system's
        reason ("No space left on device"). */
    struct CopyFailure
    {
        juce::File file;
        juce::String reason;
    };

    /** Removes the file or folder with everything in it; true when nothing is left at the path. */
    bool removeTree (const juce::File& path);

    /** The regular files anywhere below the folder whose names match the wildcard pattern without
        regard to case, in path order. */
    juce::Array<juce::File> findFilesBelow (const juce::File& folder, const juce::String& pattern);

    /** The real folders (not links) directly in the folder, in name order. */
    juce::Array<juce::File> findSubFolders (const juce::File& folder);

    /** Puts a copy of each source in place of its target (source first, target second), all of
        them or none. The targets lie in one folder, whose SharedFileLock the caller holds. Every
        copy is made whole on the disk beside its target first (".<name>.new"; a full disk fails
        there, before any target changed), then a record of the targets is written whole beside
        them, then each copy is renamed over its target, the file it replaces kept aside
        (".<name>.old") until all are in place and put back when one cannot be; the record goes
        once the targets are all new or all as before, then the kept files and copies. A process
        that ends on the way leaves the rest to finishReplacingFiles; an earlier one cut short in
        the folder is finished first. A folder in a target's place is left as it is and fails
        the whole. On failure `failure` (when given) names the target and the system's reason. */
    bool replaceFilesWithCopies (const std::vector<std::pair<juce::File, juce::File>>& sourcesAndTargets,
                                 CopyFailure* failure = nullptr);

    /** Finishes a replaceFilesWithCopies into the folder that a process ending cut short, so that
        its targets are all new or all as before, and removes the files it left:
        - with its record there (every copy was whole by then), the renames still to do are done,
          or, when one cannot be, the targets already replaced are put back; then the record, the
          kept files and the copies go;
        - without one, the cut came before any target changed (a copy is partial or unused) or
          after all were in place and the record had gone (a kept file is not needed): each
          hidden ".<name>.new" and ".<name>.old" file directly in the folder goes (and a record
          that was being written).
        Links and folders under those names are left. The caller holds the folder's
        SharedFileLock. False when a record stays, its targets not all moved back. */
    bool finishReplacingFiles (const juce::File& folder);

    /** For tests: the steps of replaceFilesWithCopies (and finishReplacingFiles), and of
        placeFolder, after which a process may end. */
    enum class ReplacementStep
    {
        copyStaged,         ///< a copy is whole beside its target
        recordWritten,      ///< the record of the targets is on the disk
        targetReplaced,     ///< a copy was renamed over its target
        targetPutBack,      ///< a replaced target went back to what it was
        recordRemoved,      ///< the record went; the kept files and copies go next

        folderStaged,       ///< placeFolder: the new content is whole (and accepted) in the staging folder
        foldersExchanged,   ///< placeFolder: the staging folder and the item folder swapped in one step
        oldFolderParked,    ///< placeFolder: the item folder was renamed aside (".replaced-")
        newFolderPlaced,    ///< placeFolder: the new content was renamed into the item folder's place
        oldFolderRemoved    ///< placeFolder: the old content, parked or swapped out, was removed
    };

    /** For tests: a callable called after each step with the target concerned (the item folder
        for placeFolder's steps, none for the record's steps), so that a test can end the process
        or change the files there. Empty by default; set it only while no replacement runs. */
    void setReplacementStepHook (std::function<void (ReplacementStep, const juce::File& target)> hook);

    /** For tests: whether placeFolder swaps a folder in one step where the file system can (true,
        the default) or always takes the two renames, as on a file system that cannot. Set it only
        while no placing runs. */
    void setOneStepExchangeAllowed (bool allowed);

    /** True when both are regular files (not links) of the same size and bytes. */
    bool haveSameContent (const juce::File& first, const juce::File& second);

    /** Renames source to target (which must not exist); false when that fails. */
    bool rename (const juce::File& source, const juce::File& target);

    /** True when the path is a symbolic link (whatever it points to). */
    bool isLink (const juce::File& path);

    /** The hidden folders beside an item folder in which placeFolder builds the new content and
        parks the old one: ".staging-" and ".replaced-" followed by the item folder's name. */
    juce::String stagingName (const juce::String& name);
    juce::String replacedName (const juce::String& name);

    /** From one listing of a kind folder (its item folders and its hidden folders), the item
        folders that an installation had parked aside and not yet replaced (the moment between its
        two renames, or one cut short there): for each ".replaced-" folder whose item folder is
        not listed, the item folder's path, in name order. */
    juce::Array<juce::File> findFoldersBeingReplaced (const juce::Array<juce::File>& itemFolders,
                                                      const juce::Array<juce::File>& hiddenFolders);

    /** While the item folder is parked aside (its ".replaced-" folder there, the item folder
        missing), waits up to timeoutMs, in steps of a millisecond, for the new folder to take its
        place. True when the item folder is there. */
    bool waitWhileReplaced (const juce::File& itemFolder, double timeoutMs);

    /** Tidies a kind folder after installations that were cut short, before anything loads from
        it: a ".replaced-" folder whose item folder is missing (or an empty folder, made in its
        place since) is put back in its place (the cut came between the two renames, so it holds
        the complete old item), every other ".staging-" and ".replaced-" folder is removed. Only
        real folders directly in the kind folder are touched; links are left alone. Then the files
        of a replaceFilesWithCopies into the kind folder that was cut short are finished
        (finishReplacingFiles). Nothing is done while an installation into the kind folder holds
        its SharedFileLock, in this process or another. */
    void removeLeftovers (const juce::File& kindFolder);

    /** Tidies the hidden folders that placeFolder leaves beside one item folder when a process
        ends while it places it, for an item folder guarded by a lock of its own rather than its
        kind folder's (the news folder): as removeLeftovers does, but only for the item's
        ".replaced-" and ".staging-" folders, so that the item is found whole, old or new, before
        anything reads it. Nothing is done while an installation of the item holds the item
        folder's SharedFileLock, in this process or another. */
    void removePlacingLeftovers (const juce::File& itemFolder);

    /** Puts the prepared folder into the kind folder under the name, so that any failure leaves
        what was there before exactly as it was:
        - nothing there: the prepared folder is renamed into place (or copied beside it and renamed
          when the two lie on different file systems);
        - an existing folder: the new content (with keepExisting, the existing content, less its
          files matching replacedPattern and less what the new content holds at the same places,
          with the new files copied beside it) is built in a hidden folder beside it, which then
          takes its place: swapped with it in one step where the file system can (so that the item
          folder is never missing), else by two renames. An existing file that the new content
          replaces is never read, so one that cannot be read, or a folder where the new content has
          a file, is replaced too.
        When given, accept is asked about the folder in its final content (the prepared folder or
        the hidden one) before it goes into place; its false refuses the item. False when the item
        could not be placed or was refused; hidden folders left over are removed. Every file is
        copied whole onto the disk or the placing fails; when a file could not be copied into the
        hidden folder, `failure` (when given) says which, at its place in the item folder, and
        the system's reason. A process that ends on the way leaves the old item or the new one
        whole, perhaps under its hidden name, for removeLeftovers (or removePlacingLeftovers) to
        put back or remove. */
    bool placeFolder (const juce::File& prepared, const juce::File& kindFolder, const juce::String& name, bool keepExisting,
                      const juce::String& replacedPattern = {},
                      const std::function<bool (const juce::File&)>& accept = {},
                      CopyFailure* failure = nullptr);
}
