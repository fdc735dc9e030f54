#version 120
// Glow, fragment stage: the copied picture plus a soft halo of its bright
// parts. The halo gathers samples on four rings in eight directions, "ile"
// (texture units, about one pixel across) apart, with the vertical step
// doubled because the picture is half as tall as wide.

uniform sampler2D picture;
uniform float ile;

vec3 brightPart(vec3 colour)
{
    float luminance = dot(colour, vec3(0.3, 0.59, 0.11));
    return colour * smoothstep(0.5, 0.9, luminance);
}

void main()
{
    vec2 centre = gl_TexCoord[0].st;
    vec3 base = texture2D(picture, centre).rgb;
    vec2 step = vec2(ile, ile * 2.0) * 1.5;

    vec3 halo = vec3(0.0);
    float total = 0.0;
    for (int ring = 1; ring <= 4; ++ring) {
        float weight = 1.0 / float(ring);
        for (int k = 0; k < 8; ++k) {
            float angle = float(k) * 0.7853982 + float(ring) * 0.3926991;
            vec2 offset = vec2(cos(angle), sin(angle)) * step * float(ring);
            halo += brightPart(texture2D(picture, centre + offset).rgb) * weight;
            total += weight;
        }
    }
    halo /= total;

    // A touch of the neighbours softens the dithered glass.
    vec3 soft = (texture2D(picture, centre + vec2(step.x, 0.0)).rgb +
                 texture2D(picture, centre - vec2(step.x, 0.0)).rgb +
                 texture2D(picture, centre + vec2(0.0, step.y)).rgb +
                 texture2D(picture, centre - vec2(0.0, step.y)).rgb) * 0.25;
    vec3 colour = mix(base, soft, 0.35) + halo * 0.7;
    gl_FragColor = vec4(colour, 1.0);
}
