/*
 * Draws a download bar from two textures: the track over the whole width, then the fill over the
 * part done. Each bar holds its own fraction, while the choice of light or dark images is one flag
 * shared by all and read at every measure and snapshot.
 */
#include "Client/LibraryViews/VDProgressIndicator.hpp"

#include "Client/LibraryViews/Controls/ProgressFill.hpp"
#include "Client/LibraryViews/Controls/ResourceTextures.hpp"

#include <gtkmm/snapshot.h>

namespace {

bool darkImages = false;

std::string imageName(const char *base)
{
    return std::string(base) + (darkImages ? "_dm" : "");
}

} // namespace

VDProgressIndicator::VDProgressIndicator() : Glib::ObjectBase("VDProgressIndicator")
{
    set_name("VDProgressIndicator");
}

void VDProgressIndicator::updateColors(bool dark)
{
    darkImages = dark;
}

void VDProgressIndicator::setValue(double fraction)
{
    if (fraction == value_)
        return;
    value_ = fraction;
    queue_draw();
}

void VDProgressIndicator::measure_vfunc(Gtk::Orientation orientation, int, int &minimum, int &natural,
                                        int &minimum_baseline, int &natural_baseline) const
{
    // Minimum equals natural, so a bar gets wider than 40 only when its parent allots more; the
    // height follows the track image.
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL
                            ? 40
                            : ResourceTextures::pointSize(imageName("mg_progress_back")).second;
    minimum_baseline = natural_baseline = -1;
}

void VDProgressIndicator::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot)
{
    if (value_ < 0)
        return;
    // Only exactly 0 takes the queued track: 0.001 already takes the ordinary one, even while its
    // fill is too narrow to draw.
    const auto track =
        ResourceTextures::named(imageName(value_ == 0 ? "mg_progress_back_queued" : "mg_progress_back"));
    if (!track)
        return;
    const float width = float(get_width());
    const float height = float(track->get_intrinsic_height());
    const graphene_rect_t bar = GRAPHENE_RECT_INIT(0, 0, width, height);
    snapshot->append_texture(track, &bar);
    const double fill = ProgressFill::progressFillWidth(value_, width);
    // A fill narrower than one unit is left out, leaving the bare track.
    if (fill < 1)
        return;
    if (const auto mid = ResourceTextures::named(imageName("mg_progress_mid"))) {
        const graphene_rect_t part = GRAPHENE_RECT_INIT(0, 0, float(fill), height);
        snapshot->append_texture(mid, &part);
    }
}
