/* Plays the GStreamer library for the sound tests: the five entry points the player
   binds, over elements that are GObjects with a floating first reference, as the real
   ones, and the three properties it sets. Every call, and every element's end, is
   appended to an event text that the test reads back through the same handle. Built
   without gst_deinit as well, to play a library that lacks a symbol. */
#include <glib-object.h>
#include <string.h>

typedef struct {
  GInitiallyUnowned parent;
  gchar* factory;
  GObject* sink;
  gchar* uri;
  double volume;
} fake_element;

typedef struct {
  GInitiallyUnownedClass parent;
} fake_elementClass;

enum { PROP_0, PROP_AUDIO_SINK, PROP_URI, PROP_VOLUME };

G_DEFINE_TYPE(fake_element, fake_element, G_TYPE_INITIALLY_UNOWNED)

static GString* events;
static gchar* failing;

static void note(const gchar* format, ...) G_GNUC_PRINTF(1, 2);
static void note(const gchar* format, ...) {
  va_list args;
  if (events == NULL) events = g_string_new("");
  va_start(args, format);
  g_string_append_vprintf(events, format, args);
  va_end(args);
  g_string_append_c(events, '\n');
}

static void fake_element_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
  fake_element* self = (fake_element*)object;
  switch (id) {
    case PROP_AUDIO_SINK:
      self->sink = g_value_get_object(value);
      note("set audio-sink");
      break;
    case PROP_URI:
      g_free(self->uri);
      self->uri = g_value_dup_string(value);
      note("set uri %s", self->uri);
      break;
    case PROP_VOLUME:
      self->volume = g_value_get_double(value);
      note("set volume %.1f", self->volume);
      break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
}

static void fake_element_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec) {
  (void)object;
  (void)value;
  G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
}

static void fake_element_finalize(GObject* object) {
  fake_element* self = (fake_element*)object;
  note("finalize %s", self->factory);
  g_free(self->factory);
  g_free(self->uri);
  G_OBJECT_CLASS(fake_element_parent_class)->finalize(object);
}

static void fake_element_class_init(fake_elementClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->finalize = fake_element_finalize;
  object_class->set_property = fake_element_set_property;
  object_class->get_property = fake_element_get_property;
  g_object_class_install_property(object_class, PROP_AUDIO_SINK,
                                  g_param_spec_object("audio-sink", "", "", G_TYPE_OBJECT, G_PARAM_WRITABLE));
  g_object_class_install_property(object_class, PROP_URI, g_param_spec_string("uri", "", "", NULL, G_PARAM_WRITABLE));
  g_object_class_install_property(object_class, PROP_VOLUME,
                                  g_param_spec_double("volume", "", "", 0.0, 10.0, 1.0, G_PARAM_WRITABLE));
}

static void fake_element_init(fake_element* self) { self->volume = 1.0; }

static int fails(const char* step) { return failing != NULL && strcmp(failing, step) == 0; }

/* Test controls. */
const char* fake_gst_events(void) { return events != NULL ? events->str : ""; }
void fake_gst_reset(const char* failing_step) {
  if (events != NULL) g_string_truncate(events, 0);
  g_free(failing);
  failing = failing_step != NULL ? g_strdup(failing_step) : NULL;
}

/* The library's entry points. */
void* gst_element_factory_make(const char* factory, const char* name) {
  note("make %s %s", factory, name);
  if (fails(factory)) return NULL;
  fake_element* element = g_object_new(fake_element_get_type(), NULL);
  element->factory = g_strdup(factory);
  return element;
}

int gst_element_set_state(void* element, int state) {
  (void)element;
  note("state %d", state);
  return 1;
}

int gst_init_check(int* argc, char*** argv, GError** error) {
  (void)argv;
  (void)error;
  note("init_check %d", argc != NULL ? *argc : -1);
  return !fails("init");
}

void gst_init(int* argc, char*** argv) {
  (void)argc;
  (void)argv;
  note("init");
}

#ifndef FAKE_GST_NO_DEINIT
void gst_deinit(void) { note("deinit"); }
#endif
