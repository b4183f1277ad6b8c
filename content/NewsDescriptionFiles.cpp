/*
 * Turns a news item's parsed JSON value into a NewsDescription, one field per key, through the
 * DescriptionValues getters.
 */
#include "content/NewsDescriptionFiles.h"

#include "content/DescriptionValues.h"
#include "core/Constants.h"

NewsDescription parseNewsDescription (const juce::var& description)
{
    using V = DescriptionValues;

    NewsDescription news;
    // Each key is read on its own, so a missing or mistyped key leaves only that field empty.
    news.ID       = V::getInt64 (description, Constants::ID);
    news.Title    = V::getText (description, Constants::Title);
    news.Text     = V::getText (description, Constants::Text);
    news.Subtitle = V::getText (description, Constants::Subtitle);
    news.ImgName  = V::getText (description, Constants::ImgName);
    news.Link     = V::getText (description, Constants::Link);
    news.LinkText = V::getText (description, Constants::LinkText);
    news.WasRead  = V::getBool (description, Constants::WasRead);
    return news;
}
