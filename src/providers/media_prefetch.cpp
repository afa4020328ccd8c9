/*
 * Fills in the local file paths of a display's media, from the store's cache or by download. Both
 * coroutines gather addresses with mediaUrlsOf, ask the store for the cached copies in one call,
 * then walk the elements again and look each one up by media base plus value. The key must be
 * built the same way in each walk, or cached copies are missed.
 */
#include "providers/media_prefetch.h"

#include "platform/log_categories.h"
#include "services/service_error.h"

#include <QHash>
#include <QPointer>

namespace pantalla {

QStringList mediaUrlsOf(const Display& display, const QString& mediaBase) {
    QStringList urls;
    QSet<QString> seen;
    for (const TemplateSection& section : display.template_.sections) {
        for (const ElementItem& element : section.playlist->elements) {
            const QString url = mediaBase + element.value;
            if (hasMediaFile(element) && !seen.contains(url)) {
                seen.insert(url);
                urls.append(url);
            }
        }
    }
    return urls;
}

QCoro::Task<LoadResult> prefetchMedia(MediaStore& store, std::shared_ptr<Display> display,
                                      PrefetchMode mode) {
    // The store may be gone when the coroutine resumes, so its base address is read before the
    // first co_await and later downloads check this pointer.
    const QPointer<MediaStore> alive(&store);
    const QString mediaBase = store.baseUrl().toString();
    LoadResult result{display, {}, mediaUrlsOf(*display, mediaBase), true};
    QHash<QString, QString> copies = co_await store.cachedCopies(result.mediaUrls);
    QSet<QString> failed;
    for (const TemplateSection& section : display->template_.sections) {
        for (ElementItem& element : section.playlist->elements) {
            if (!hasMediaFile(element)) {
                continue;
            }
            const QString url = mediaBase + element.value;
            // If a, b, a are named and a fails under carryOn, the second a is already in failed:
            // one request, one log line.
            if (!copies.contains(url) && !failed.contains(url) && alive) {
                try {
                    copies.insert(url, co_await store.downloadToTemp(url));
                } catch (const std::exception& error) {
                    failed.insert(url);
                    qCWarning(lcPlayer).nospace().noquote()
                        << "Error descargando " << element.value << ": " << failureText(error);
                }
            }
            if (const auto copy = copies.constFind(url); copy != copies.cend()) {
                element.localPath = *copy;
                result.cachedPaths.insert(*copy);
                continue;
            }
            result.allCached = false;
            if (mode == PrefetchMode::stopAtFirstFailure) {
                // Paths set so far stay, and mediaUrls still names the whole display.
                co_return result;
            }
        }
    }
    co_return result;
}

// Paths are written during the walk, so on false the elements before the missing copy already have
// theirs. A display without media answers true.
QCoro::Task<bool> useCachedMedia(MediaStore& store, Display& display) {
    const QString mediaBase = store.baseUrl().toString();
    const QStringList urls = mediaUrlsOf(display, mediaBase);
    const QHash<QString, QString> copies = co_await store.cachedCopies(urls);
    for (const TemplateSection& section : display.template_.sections) {
        for (ElementItem& element : section.playlist->elements) {
            if (!hasMediaFile(element)) {
                continue;
            }
            const auto copy = copies.constFind(mediaBase + element.value);
            if (copy == copies.cend()) {
                co_return false;
            }
            element.localPath = *copy;
        }
    }
    co_return true;
}

}  // namespace pantalla
