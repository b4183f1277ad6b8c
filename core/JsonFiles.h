#pragma once

#include "core/AtomicFileWriter.h"

#include <juce_core/juce_core.h>

#include <map>

/*  The JSON files the plug-in keeps for itself: plain files (settings, content descriptions,
    news) and enciphered ones (the account token file). Every function reports its outcome as a
    juce::Result and never logs or shows anything; the callers decide.

    Writing replaces the whole file at once (see AtomicFileWriter): a failed write leaves the old
    file intact and is reported. Reading passes the text through the size and depth check of
    JsonText before parsing.
*/

/** The encodings a plain JSON file may be read in. */
enum class JsonFileEncoding
{
    any,        ///< UTF-8, UTF-16 with its byte-order mark, else each byte as a character (Windows-1252)
    utf8Only    ///< UTF-8 (with or without its byte-order mark) and nothing else: a file the plug-in writes
};

/** Reads a plain JSON file. Fails with "File not found" when the path is empty, names nothing or
    names a folder, with "The file is not a regular file." for a device, FIFO or socket (which is
    never opened), with "The file is not UTF-8 text." when only UTF-8 is accepted and the bytes are
    not well-formed UTF-8 (or hold a zero byte), and with the parser's message when the text is not
    a JSON object or array; in each case `result` is left untouched. An empty file succeeds with a
    void result. */
juce::Result loadJSONFile (const juce::File& file, juce::var& result,
                           JsonFileEncoding encoding = JsonFileEncoding::any);

/** Writes the value as multi-line JSON text (at most 15 decimal places), keeping the order of an
    object's properties, as the file's new content. Fails when the file cannot be written (its
    folder is missing, it is a folder, the disk is full) and when it is, or links to, a device, a
    pipe or a socket; the old file or node then stays as it was. */
juce::Result saveJSONFile (const juce::File& file, const juce::var& value,
                           int fileMode = AtomicFileWriter::keepCurrentMode);

/** Reads a file written by writeEncryptedJSONFile with the same key. Fails with "File not found",
    "Could not decode." (the deciphering or its padding check fails) or "Couldn't parse the file."
    (the deciphered text is not a JSON object or array; `result` is then void). */
juce::Result readEncryptedJSONFile (const juce::File& file, juce::var& result, const juce::String& key);

/** Writes the value's JSON text, Base64-encoded and enciphered with BlowFish under the key, as
    the file's new content. Fails with "Could not create memory output stream." when the file
    cannot be opened for writing, or with the system's reason when writing fails. */
juce::Result writeEncryptedJSONFile (const juce::File& file, const juce::var& value, const juce::String& key,
                                     int fileMode = AtomicFileWriter::keepCurrentMode);

/** Keeps the bytes of a file that could not be read, before anything replaces it: a copy beside
    it (in the folder of the path given, a link is not followed for that) named
    "<name>.unreadable<extension>", e.g. "Settings.unreadable.json", with the file's mode. When a
    copy there holds other bytes, the next free "<name>.unreadable-<n><extension>" is taken; when
    one already holds the same bytes, nothing is written, so the same file is never kept twice.
    `copy` receives the copy's file. Fails when the path is not, or does not link to, a regular
    file, when the file cannot be read (or is larger than 64 MiB), and when no copy can be
    written. */
juce::Result keepUnreadableFile (const juce::File& file, juce::File& copy);

/** Copies the properties of a JSON object into the map (a name already in the map keeps its
    entry). Returns false when a property is void (that one is skipped); a value that is not an
    object leaves the map untouched and returns true. */
bool jsonObjectToMap (const juce::var& object, std::map<juce::String, juce::var>& map);

/** A JSON object whose properties are the map's entries in ascending order of their names,
    which is the order in which the plug-in writes the objects of its own files. */
juce::var mapToJsonObject (const std::map<juce::String, juce::var>& map);
